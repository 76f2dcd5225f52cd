#!/usr/bin/env bash
# A pilot's first minutes at flyhost's console, in tmux, against the line
# server acting as a network with a tower and another pilot: connect with
# every field of the connect window, the server's welcome, a radio text on
# 123.450 shown while COM 1 is there and not after dialling away, the
# tower's move to a new frequency followed, and Ctrl-C cancelling a typed
# line while flyhost stays connected. flyhost runs with -v: the protocol
# detail (the switch to "#SB") shows as its log, not in the history.
#   first_minutes.sh FLYHOST PLUGIN ROOT LINESERVER   (in a network namespace)
set -euo pipefail
flyhost="$1" plugin="$2" root="$3" lineserver="$4"
work="$(mktemp -d)"
server=""
address=127.0.62.1  # no other test listens here
tmux_() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  [ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT
screen() { tmux_ capture-pane -p -J -S -200 -t flyhost; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen || true
  echo "--- line server:"
  cat "$work/server.out" "$work/server.log" 2>/dev/null || true
  exit 1
}
wait_screen() {  # PATTERN [TENTHS]
  for _ in $(seq "${2:-150}"); do
    screen | grep -q -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed '$1'"
}
count() { screen | grep -c -- "$1" || true; }
keys() { tmux_ send-keys -t flyhost "$@"; }
run() { keys -l "$1"; keys Enter; }
cursor_line() {
  local y
  y="$(tmux_ display-message -p -t flyhost '#{cursor_y}')"
  tmux_ capture-pane -p -t flyhost | sed -n "$((y + 1))p" | sed 's/ *$//'
}

cp -r "$root" "$work/root"
mkdir -p "$work/home" "$work/config/corvalink"
echo "$address" >"$work/config/corvalink/servers"  # the pilot's own server
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache"

# The network: a welcome, the tower and another pilot at once; the tower
# moves to 118.700 when we call it. What the other pilot says the test sends
# through a connection of its own, which the server relays.
"$lineserver" --ip "$address" --record "$work/server.log" --relay \
  --send-after-connect "#TMSERVER:ABC123:Welcome to the test network" \
  --send-after-connect "%EDDF_TWR:19900:4:50:3:50.03:8.57:0" \
  --send-after-connect "@N:DEF456:1200:1:50.03:8.57:3500:120:1024:0" \
  --reply "#CV" '$ERserver:ABC123:004::Syntax error' \
  --reply "#TMABC123:@19900:" "%EDDF_TWR:18700:4:50:3:50.03:8.57:0" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '^listening' "$work/server.out" && break; sleep 0.1; done
grep -q '^listening' "$work/server.out" || fail "the line server did not start"
exec 3<>"/dev/tcp/$address/6809"
say() { printf '%s\r\n' "$@" >&3; }

tmux_ new-session -d -s flyhost -x 160 -y 60 \
  "'$flyhost' -v --plugin '$plugin' --root '$work/root'; echo flyhost ended \$?; sleep 60"
wait_screen '^flyhost>'

# Tab completes the menu bar's titles.
keys -l "menu Pl"
keys Tab
keys -l "C"
keys Tab
[ "$(cursor_line)" = "flyhost> menu Plugins CorvaLink" ] || fail "Tab did not complete the menu"
keys Enter
wait_screen 'Please choose your aircraft now'
run "pick cvAC list B738"
run "click cvAC slBn"
run "select cvMN mp__ mp00"
run "fly lat 50.03 lon 8.57 alt 3500 hdg 90 spd 0"

# Every field of the connect window.
run "choose cvMN cnmn conn"
run "select cvCN ipMN \"$address\""
run "type cvCN csgn ABC123"
run "type cvCN user 1234567"
run "type cvCN pwd_ s3cret"
run "type cvCN fnam Anna"
run "type cvCN lnam Pilot"
run "type cvCN base EDDF"
run "click cvCN okBn"
wait_screen "Connected to $address as ABC123"
wait_screen '\[SERVER\] Welcome to the test network'
grep -q '^#APABC123:SERVER:1234567:s3cret:1:9:3:Anna Pilot EDDF$' "$work/server.log" ||
  fail "the login did not carry every field"
screen | grep -q 'PRIVATE <SERVER>' && fail "the welcome came as a private message"
wait_screen "^\[log\] This server refuses '#CV' aircraft type requests"
screen | grep -q '^\[history\] This server refuses' && fail "protocol detail in the history"

# A radio text on 123.450 shows while COM 1 is there...
run "com1 123.450"
run "status"
wait_screen '^radio     COM 1 123.450'
say "#TMDEF456:@23450:air to air check"
wait_screen 'DEF456: air to air check'
# ...and not once COM 1 has left it: the text again, and behind it one on
# the new frequency, which shows.
run "com1 121.000"
run "status"
wait_screen '^radio     COM 1 121.000'
shown="$(count 'DEF456: air to air check')"
say "#TMDEF456:@23450:air to air check" "#TMDEF456:@21000:now on one two one"
wait_screen 'DEF456: now on one two one'
[ "$(count 'DEF456: air to air check')" = "$shown" ] || fail "a text of a frequency left showed"

# Dialling the tower tunes it; calling it, it moves, and COM 1 follows.
run "com1 119.900"
wait_screen 'switched to EDDF_TWR on 119.900'
run "enter cvMN text EDDF_TWR hello, ABC123 ready"
wait_screen 'EDDF_TWR moved to 118.700, COM 1 follows'
run "status"
wait_screen '^radio     COM 1 118.700'
wait_screen '^tuned     EDDF_TWR on 118.700'

# Ctrl-C cancels a half-typed line; flyhost stays connected.
keys -l "enter cvMN text a line I did not mean"
keys C-c
[ "$(cursor_line)" = "flyhost>" ] || fail "Ctrl-C left '$(cursor_line)'"
grep -q 'a line I did not mean' "$work/server.log" && fail "the cancelled line was sent"
# A ping after Ctrl-C is answered: the connection is still there.
say '$PISERVER:ABC123:4711'
for _ in $(seq 150); do grep -q '^\$POABC123:SERVER:4711$' "$work/server.log" && break; sleep 0.1; done
grep -q '^\$POABC123:SERVER:4711$' "$work/server.log" || fail "no answer after Ctrl-C: the connection went"
grep -q 'a line I did not mean' "$work/server.log" && fail "the cancelled line was sent"
run "status"
wait_screen "^network   connected to $address as ABC123"

run "quit"
wait_screen '^flyhost ended 0$'
echo "first minutes: ok"
