#!/usr/bin/env bash
# The line server tells its terminal what happens: each login with its
# callsign (never the password), each disconnect, with -v every line, with
# --quiet nothing but "listening on".
# Usage: lineserver_says.sh LINESERVER (in a network namespace of its own)
set -euo pipefail
server="$1"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
ip=127.0.60.1  # beside the e2e scripts (127.0.0.N, 127.0.19.N) and the unit tests (127.N.N.N)

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; exit 1; }

# Waits (up to 10 s) until the output holds a line matching the pattern.
wait_for() {
  for _ in $(seq 200); do
    grep -q -- "$1" "$work/out" && return 0
    sleep 0.05
  done
  fail "no line matching '$1'"
}

# One session: a login with a password, a position report, a hostile line,
# then the client goes.
session() {
  : > "$work/out"  # emptied here, before the wait below reads it
  "$server" --ip "$ip" --port 6809 "$@" >> "$work/out" 2>&1 &
  pid=$!
  wait_for '^listening on'
  exec 3<>"/dev/tcp/$ip/6809"
  printf '#APABC123:SERVER:1234:s3cret:1:9:3:Ann Bee EDDF\r\n' >&3
  printf '@N:ABC123:7000:1:50.0:8.5:3500:120:0:0\r\n' >&3
  printf 'evil\033[2J\r\n' >&3
  exec 3>&-
}
stop() { kill "$pid"; wait "$pid" || true; pid=""; }

session
wait_for '^disconnected ABC123 (client 0)$'
stop
grep -qx 'login ABC123 (client 0): #APABC123:SERVER:1234:\*\*\*:1:9:3:Ann Bee EDDF' "$work/out" ||
  fail "the login is not shown with its password hidden"
grep -q 's3cret' "$work/out" && fail "the password was shown"
grep -q '^client' "$work/out" && fail "lines shown without -v"

session -v
wait_for '^disconnected ABC123'
stop
grep -qx 'client 0 connected' "$work/out" || fail "-v: no connection line"
grep -qx 'client 0: @N:ABC123:7000:1:50.0:8.5:3500:120:0:0' "$work/out" || fail "-v: no line"
grep -qx 'client 0: evil?\[2J' "$work/out" || fail "-v: a control character reached the terminal"
grep -q 's3cret' "$work/out" && fail "-v: the password was shown"

session --quiet --record "$work/record"
# Silence cannot be awaited: a second client's line, read after the first
# client's end (the server reads its clients in order), shows the first
# disconnect was handled.
exec 3<>"/dev/tcp/$ip/6809"
printf 'ping\r\n' >&3
for _ in $(seq 200); do grep -qx ping "$work/record" && break; sleep 0.05; done
grep -qx ping "$work/record" || fail "--quiet: the second client's line was not recorded"
exec 3>&-
stop
[ "$(wc -l < "$work/out")" -eq 1 ] || fail "--quiet printed more than 'listening on'"
"$server" --help | grep -q -- '--quiet' || fail "--help does not name --quiet"

# The default address applies whatever other flags are given.
: > "$work/out"
"$server" --quiet --port 46809 --reply '$CQ' '#TMX:Y:z' >> "$work/out" 2>&1 &
pid=$!
wait_for '^listening on 127.0.0.1:46809$'
stop
echo "lineserver says what happens: ok"
