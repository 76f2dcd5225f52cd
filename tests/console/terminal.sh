#!/usr/bin/env bash
# flyhost's console as a person at a terminal uses it, in tmux: arrow keys
# edit the line, Up recalls lines (also from the run before), Ctrl-R finds
# one, Tab completes window and control codes, a history line that arrives
# while a line is typed is printed above it and leaves it intact, and Ctrl-C
# cancels the typed line.
#   terminal.sh FLYHOST PLUGIN ROOT LINESERVER   (in a network namespace)
set -euo pipefail
flyhost="$1" plugin="$2" root="$3" lineserver="$4"
work="$(mktemp -d)"
server=""
# Each run of flyhost has a tmux server of its own: a new session started
# while the last run's server is still exiting fails ("server exited
# unexpectedly").
run=0
tmux_() { tmux -S "$work/tmux.$run.sock" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  # Gone before the next test may want the address.
  [ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$root" "$work/root"
# A server that no other test listens on, in the pilot's own servers file.
address=127.0.61.1
# This simulated computer's own address: without it MERU's NAT resolver
# would hold UDP 0.0.0.0:6073 against every other test.
own_ip=127.0.61.2
mkdir -p "$work/home" "$work/config/corvalink"
echo "$address" >"$work/config/corvalink/servers"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache"
history_file="$XDG_STATE_HOME/corvalink/flyhost_history"

screen() { tmux_ capture-pane -p -t flyhost; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen || true
  echo "--- line server:"
  cat "$work/server.out" "$work/server.log" 2>/dev/null || true
  exit 1
}
# Waits (up to 15 s) until the screen holds a line matching the pattern.
wait_screen() {
  for _ in $(seq 150); do
    screen | grep -q -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed '$1'"
}
# The line the cursor is on, as the screen shows it.
cursor_line() {
  local y
  y="$(tmux_ display-message -p -t flyhost '#{cursor_y}')"
  screen | sed -n "$((y + 1))p" | sed 's/ *$//'
}
# The line and where the cursor is in it (at its end unless given).
# Blanks at the end do not show; the cursor's column tells them.
expect_line() {
  local want="$1" column="${2:-${#1}}" got="" x
  for _ in $(seq 50); do
    got="$(cursor_line)"
    x="$(tmux_ display-message -p -t flyhost '#{cursor_x}')"
    [ "$got" = "${want%"${want##*[! ]}"}" ] && [ "$x" = "$column" ] && return 0
    sleep 0.1
  done
  fail "the line being typed is '$got' (cursor at $x), not '$want' (at $column)"
}
keys() { tmux_ send-keys -t flyhost "$@"; }
type_line() { keys -l "$1"; }

# After flyhost the pane shows how it left the terminal.
start_flyhost() {
  run=$((run + 1))
  tmux_ new-session -d -s flyhost -x 120 -y 50 \
    "'$flyhost' --plugin '$plugin' --root '$work/root' --ip $own_ip; echo flyhost ended \$?;
     stty -a | grep -o -- '-\?icanon\|-\?echo ' | tr '\n' ' '; echo; sleep 60"
  wait_screen '^flyhost>'
}
terminal_restored() {
  wait_screen '^icanon echo'
}

# The server relays what the test's own connection sends: a message to the
# pilot arrives when the test sends it.
"$lineserver" --ip "$address" --quiet --relay --record "$work/server.log" \
  > "$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '^listening' "$work/server.out" && break; sleep 0.1; done
grep -q '^listening' "$work/server.out" || fail "the line server did not start"
exec 3<>"/dev/tcp/$address/6809"
say() { printf '%s\r\n' "$1" >&3; }

# ---------------------------------------------------------------- first run
start_flyhost
type_line "menu Plugins CorvaLink"
keys Enter
wait_screen 'Please choose your aircraft now'

# Tab completes the window, then the only list of that window.
type_line "pick cvA"
keys Tab
expect_line "flyhost> pick cvAC "
keys Tab
expect_line "flyhost> pick cvAC list "
type_line "B738"
keys Enter
# Two windows start with cv: Tab lists both and keeps the line.
type_line "click cv"
keys Tab
wait_screen '^cvMN  cvAC'
expect_line "flyhost> click cv"
type_line "A"
keys Tab
type_line "sl"
keys Tab
expect_line "flyhost> click cvAC slBn "
keys Enter

# Arrow keys: the cursor goes back into the line and a digit goes in there.
prompt_com="flyhost> com1 1"
type_line "com1 21.500"
keys Left Left Left Left Left Left
type_line "1"
expect_line "flyhost> com1 121.500" "${#prompt_com}"
keys Enter
type_line "status"
keys Enter
wait_screen '^radio     COM 1 121.500'
wait_screen '^windows   cvMN "CorvaLink" (top)$'

# Ctrl-R finds an earlier line by a piece of it; Enter runs it.
keys C-r
type_line "tatu"
keys Enter
for _ in $(seq 50); do [ "$(screen | grep -c '^aircraft ')" -ge 2 ] && break; sleep 0.1; done
[ "$(screen | grep -c '^aircraft ')" -ge 2 ] || fail "Ctrl-R did not find and run 'status'"

# Up recalls the lines before; Down comes back.
keys Up
expect_line "flyhost> status"
keys Up
expect_line "flyhost> com1 121.500"
keys Down
expect_line "flyhost> status"
keys C-u
# Connect; the password never reaches the history file.
type_line "choose cvMN cnmn conn"
keys Enter
type_line "select cvCN ipMN \"$address\""
keys Enter
type_line "type cvCN csgn ABC123"
keys Enter
type_line "type cvCN pwd_ s3cret-word"
keys Enter
type_line "click cvCN okBn"
keys Enter
wait_screen "Connected to $address as ABC123"

# A message arrives while a line is half typed: it is printed above the
# line, which stays as it was and runs as typed.
messages() { screen | grep -c 'radio check five by five' || true; }
before="$(messages)"
type_line "clock 23:5"
expect_line "flyhost> clock 23:5"
say "#TMSERVER:ABC123:radio check five by five"
for _ in $(seq 150); do [ "$(messages)" -gt "$before" ] && break; sleep 0.1; done
[ "$(messages)" -gt "$before" ] || fail "no message arrived while typing"
expect_line "flyhost> clock 23:5"
screen | grep 'radio check five by five' | grep -q 'flyhost>' &&
  fail "a message was printed into the typed line"
type_line "5"
keys Enter
type_line "clock"
keys Enter
wait_screen '^sim time 23:5[56]$'

type_line "quit"
keys Enter
wait_screen '^flyhost ended 0$'
tmux_ kill-session -t flyhost

grep -q 's3cret-word' "$history_file" && fail "the password is in the history file"
grep -q 'csgn' "$history_file" || fail "the history file lacks the lines typed"
[ "$(stat -c %a "$history_file")" = 600 ] || fail "the history file is readable by others"

# --------------------------------------------------------------- second run
# The history of the first run is there: Up brings back its last line.
start_flyhost
keys Up
expect_line "flyhost> quit"
keys Up
expect_line "flyhost> clock"
keys C-u
# A link put in the history file's place since the start is not written
# through: the line runs, and the file the link names stays as it was.
mv "$history_file" "$work/history.kept"
echo "not a history" > "$work/decoy"
ln -s "$work/decoy" "$history_file"
type_line "clock"
keys Enter
wait_screen '^sim time '
[ "$(cat "$work/decoy")" = "not a history" ] || fail "the history was written through a link"
rm "$history_file"
mv "$work/history.kept" "$history_file"
# Ctrl-D on an empty line ends the console as the end of input does.
keys C-d
wait_screen '^flyhost ended 0$'
terminal_restored
tmux_ kill-session -t flyhost

# Ctrl-C cancels a half-typed line as a shell does (it does not run); twice
# on an empty line it ends flyhost, and the terminal is as it was.
start_flyhost
type_line "status half"
keys C-c
expect_line "flyhost> "
keys C-c
wait_screen 'Ctrl-C again on an empty line, or quit, ends flyhost'
screen | grep -q '^aircraft ' && fail "the cancelled line ran"
screen | grep -q '^flyhost ended' && fail "one Ctrl-C on an empty line ended flyhost"
keys C-c
wait_screen '^flyhost ended 0$'
terminal_restored
echo "terminal: ok"
