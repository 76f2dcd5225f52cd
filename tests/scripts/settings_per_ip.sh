#!/usr/bin/env bash
# Two flyhost instances started side by side as the README shows (each with
# --ip, no --settings) keep their settings apart: each callsign stays in a
# file of its own. A bad --ip is refused.
#   settings_per_ip.sh FLYHOST PLUGIN ROOT
set -euo pipefail
flyhost="$1" plugin="$2" root="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

fail() { echo "FAIL: $*"; exit 1; }

for n in 2 3; do
  printf 'setting Corvalink Callsign PIL00%s\nquit\n' "$n" > "$work/s$n.fly"
  mkdir -p "$work/root$n" && cp -R "$root/." "$work/root$n/"
done
"$flyhost" --plugin "$plugin" --root "$work/root2" --ip 127.0.0.2 --script "$work/s2.fly" \
  > "$work/out2" 2>&1 &
first=$!
"$flyhost" --plugin "$plugin" --root "$work/root3" --ip 127.0.0.3 --script "$work/s3.fly" \
  > "$work/out3" 2>&1 || { cat "$work/out3"; fail "the second instance failed"; }
wait "$first" || { cat "$work/out2"; fail "the first instance failed"; }

for n in 2 3; do
  file="$work/config/corvalink/flyhost-127.0.0.$n.ini"
  [ -f "$file" ] || fail "no $file"
  grep -qx "Callsign=PIL00$n" "$file" || { cat "$file"; fail "$file lost its callsign"; }
done
[ ! -e "$work/config/corvalink/flyhost.ini" ] || fail "the shared flyhost.ini was written"

if "$flyhost" --plugin "$plugin" --root "$work/root2" --ip ../x --script "$work/s2.fly" \
  > "$work/bad" 2>&1; then
  fail "a bad --ip was taken"
fi
grep -q "bad --ip ../x" "$work/bad" || { cat "$work/bad"; fail "no word on the bad --ip"; }
echo "ok"
