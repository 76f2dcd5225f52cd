#!/bin/bash
# The live map's airport file from the test airports: codes and places kept,
# entries without either left out, a broken file refused without output.
#   map_airports.sh MAP_AIRPORTS SOURCE_DIR
set -u
tool="$1"
fixture="$2/tests/map/airports.json"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" "$fixture" "$work/airports.json" >/dev/null || fail "the test airports were refused"
out="$(cat "$work/airports.json")"
for want in '["EDDF","Frankfurt am Main Airport",50.0333,8.5706,364,1]' \
            '["EDFE","Frankfurt-Egelsbach Airport",49.9608,8.6436,384,0]' \
            '["EDXH","<img src=x onerror=alert(1)>",50.22,8.75,500,0]' \
            '["EDFV","Worms Airport",49.6067,8.3683,295,0]'; do
  grep -qF "$want" <<<"$out" || fail "missing $want in $out"
done
for gone in '"No code"' '"EXXX"' '"not an airport"' '"iata"'; do
  ! grep -qF "$gone" <<<"$out" || fail "$gone should be left out: $out"
done

printf '{"not": "a list"}' >"$work/broken.json"
if "$tool" "$work/broken.json" "$work/broken-out.json" 2>/dev/null; then fail "a broken file was taken"; fi
[ ! -e "$work/broken-out.json" ] || fail "a broken file left an output"
echo ok
