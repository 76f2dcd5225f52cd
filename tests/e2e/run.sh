#!/usr/bin/env bash
# Runs one flyhost script against a private copy of the root and a private
# settings file, so that scripts never see each other's or the user's state.
# usage: run.sh FLYHOST PLUGIN ROOT SCRIPT
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 FLYHOST PLUGIN ROOT SCRIPT" >&2
  exit 2
fi
flyhost=$1 plugin=$2 root=$3 script=$4
# FLYHOST_LAUNCHER, when set, starts flyhost (FLYHOST_LAUNCHER FLYHOST ARGS):
# the Windows build's flyhost.exe under Wine.
launch=(${FLYHOST_LAUNCHER:+"$FLYHOST_LAUNCHER"} "$flyhost")

work=$(mktemp -d "${TMPDIR:-/tmp}/flyhost-e2e.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root" "$work/config"
cp -R "$root/." "$work/root/" || exit 2
# The live map serves a fixed port of 127.0.0.1, which parallel scripts would
# share: it is off unless a script sets "MapPort" itself.
no_map_settings() { printf '[Corvalink]\nMapPort=0\n' >"$1"; }
no_map_settings "$work/config/flyhost.ini"
# The test servers are the tests' own: the pilot's "servers" file of the
# configuration folder lists them after the window file's 127.0.0.1.
test_servers() { mkdir -p "$1/corvalink" && cp "$(dirname "$0")/../support/servers" "$1/corvalink/servers"; }
test_servers "$work/config" || exit 2
export XDG_CONFIG_HOME="$work/config"
# A call into the plug-in still running after 100 ms has its thread's wait
# read as it waits (host/PluginLink.h): `expect frames below` names it.
export FLYHOST_WATCH_CALLS=${FLYHOST_WATCH_CALLS:-100}

# "#! lineserver ARGS" lines start scripted network servers and
# "#! httpserver ARGS" lines HTTP fixtures in the root copy, e.g.
# "#! lineserver --ip 127.0.0.2 --record server.log" or
# "#! httpserver --ip 127.0.0.21 --port 8080 --answer /path BODY".
# {UTCDAY} in a directive becomes today's UTC day of the month ("07").
utcday=$(date -u +%d)
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap 'stop_servers; rm -rf "$work"' EXIT
n=0
start_server() {  # KIND PROGRAM DIRECTIVE
  local kind=$1 program=$2 directive=${3//\{UTCDAY\}/$utcday}
  if [ -z "$program" ]; then
    echo "run.sh: $script needs a $kind but its program is not set" >&2
    exit 2
  fi
  n=$((n + 1))
  local out="$work/$kind.$n.out"
  (cd "$work/root" && eval "set -- $directive" && exec "$program" "$@") >"$out" 2>&1 &
  pids+=($!)
  local ready=0
  for _ in $(seq 100); do
    if grep -q "^listening" "$out"; then ready=1; break; fi
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if [ $ready -ne 1 ]; then
    echo "run.sh: $kind not ready:" >&2
    cat "$out" >&2
    exit 2
  fi
}
while IFS= read -r directive; do
  start_server lineserver "${LINESERVER:-}" "$directive"
done < <(sed -n 's/^#! lineserver //p' "$script")
while IFS= read -r directive; do
  start_server httpserver "${HTTPSERVER:-}" "$directive"
done < <(sed -n 's/^#! httpserver //p' "$script")
# "#! joinflood ARGS" floods a MERU host with silent links, e.g.
# "#! joinflood --to 127.0.19.20 --from 127.0.19.40,127.0.19.41".
while IFS= read -r directive; do
  start_server joinflood "${JOINFLOOD:-}" "$directive"
done < <(sed -n 's/^#! joinflood //p' "$script")

# "#! peer SCRIPT [ARGS]" lines run another flyhost at the same time, with
# its own root copy and config folder, on SCRIPT (relative to this script's
# folder) with the extra flyhost ARGS, e.g. "#! peer peers/other.fly --ip 127.0.0.4";
# as many as the script has lines.
# The run fails when any of them fails.
# Each instance's output is the file peers/NAME.out below every root copy
# (NAME: its script's name without .fly; a peer on the same script as an
# earlier one NAME.K.out, K its place among the peer lines), so that a
# script can wait for what another has shown:
# expect file peers/other.out "[history] ...".
script_dir=$(cd "$(dirname "$script")" && pwd)
mkdir -p "$work/peers"
ln -s "$work/peers" "$work/root/peers" || exit 2
peer_pids=()
peer_names=()
peer_outs=()
stop_peers() {
  for pid in "${peer_pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap 'stop_peers; stop_servers; rm -rf "$work"' EXIT
k=0
# "#! native-peer SCRIPT [ARGS]" is the same, but the peer is always the
# native flyhost (NATIVE_FLYHOST and NATIVE_PLUGIN; by default the same
# flyhost and plug-in), so that a Windows run meets a Linux peer.
while IFS= read -r line; do
  k=$((k + 1))
  peer_launch=("${launch[@]}")
  peer_plugin=$plugin
  directive=${line#* }
  if [ "${line%% *}" = native-peer ]; then
    peer_launch=("${NATIVE_FLYHOST:-$flyhost}")
    peer_plugin=${NATIVE_PLUGIN:-$plugin}
  fi
  eval "set -- $directive"
  if [ $# -lt 1 ]; then
    echo "run.sh: '#! peer' needs a script" >&2
    exit 2
  fi
  peer_script="$script_dir/$1"
  shift
  if [ ! -r "$peer_script" ]; then
    echo "run.sh: cannot read peer script $peer_script" >&2
    exit 2
  fi
  peer_dir="$work/peer.$k"
  mkdir -p "$peer_dir/root" "$peer_dir/config"
  cp -R "$root/." "$peer_dir/root/" || exit 2
  no_map_settings "$peer_dir/config/flyhost.ini"
  test_servers "$peer_dir/config" || exit 2
  ln -s "$work/peers" "$peer_dir/root/peers" || exit 2
  out="$work/peers/$(basename "$peer_script" .fly).out"
  # The same script a second time: NAME.K.out, K its place among the peers.
  if [ -e "$out" ]; then out="${out%.out}.$k.out"; fi
  : >"$out"
  XDG_CONFIG_HOME="$peer_dir/config" timeout 120 "${peer_launch[@]}" --plugin "$peer_plugin" \
    --root "$peer_dir/root" --settings "$peer_dir/config/flyhost.ini" \
    --script "$peer_script" "$@" </dev/null >"$out" 2>&1 &
  peer_pids+=($!)
  peer_names+=("$(basename "$peer_script")")
  peer_outs+=("$out")
done < <(sed -n 's/^#! \(peer\|native-peer\) /\1 /p' "$script")

# "#! config FILE LINE" lines add LINE to FILE of the configuration folder
# ($XDG_CONFIG_HOME/corvalink); $script_dir names this script's folder and
# $voice_handler the test's voice handler (voice/ts-handler, or the program
# VOICE_HANDLER names: the Windows build's), e.g.
# "#! config tsremote.conf 'handler = $voice_handler'".
voice_handler=${VOICE_HANDLER:-$script_dir/voice/ts-handler}
mkdir -p "$work/config/corvalink"
while IFS= read -r directive; do
  eval "set -- $directive"
  if [ $# -ne 2 ] || [ -z "$1" ] || [ "${1#*/}" != "$1" ]; then
    echo "run.sh: '#! config' needs a file name and one line" >&2
    exit 2
  fi
  printf '%s\n' "$2" >>"$work/config/corvalink/$1"
done < <(sed -n 's/^#! config //p' "$script")

# "#! write FILE TEXT" writes TEXT as FILE and "#! link LINK TARGET" makes a
# symbolic link, both relative to the root copy (and so may reach beside it
# with ../), before flyhost starts: files that are not what they seem, e.g.
# "#! write ../outside.txt original" and "#! link METAR/CVMetarTemp.txt ../../outside.txt".
while IFS= read -r directive; do
  eval "set -- $directive"
  if [ $# -ne 3 ]; then
    echo "run.sh: '#! $1' needs two words" >&2
    exit 2
  fi
  case $1 in
    write) (cd "$work/root" && mkdir -p "$(dirname "$2")" && printf '%s\n' "$3" >"$2") ;;
    link) (cd "$work/root" && rm -rf "$2" && ln -s "$3" "$2") ;;
  esac || exit 2
done < <(sed -n 's/^#! \(write\|link\) /\1 /p' "$script")

# "#! airports FILE" gives flyhost that airport data (relative to the
# script's folder) instead of the user's.
airports=()
airports_file=$(sed -n 's/^#! airports //p' "$script" | head -n 1)
if [ -n "$airports_file" ]; then
  airports=(--airports "$script_dir/$airports_file")
fi

# The main window starts the peer objects (a NAT resolver on 6073): the main
# instance is a computer of its own address ("#! ip ADDR" names it), so that
# parallel runs meet no port of another.
own_ip=$(sed -n 's/^#! ip //p' "$script" | head -n 1)
own_ip=${own_ip:-127.1.$(($$ / 250 % 250)).$(($$ % 250 + 1))}
# Its output is peers/NAME.out too, for the peers to wait on.
timeout 120 "${launch[@]}" --plugin "$plugin" --root "$work/root" --ip "$own_ip" \
  --log "$work/root/plugin.log" \
  --settings "$work/config/flyhost.ini" "${airports[@]}" --script "$script" </dev/null |
  tee "$work/peers/$(basename "$script" .fly).out"
code=${PIPESTATUS[0]}
if [ $code -eq 124 ]; then
  echo "run.sh: $script timed out after 120 s" >&2
fi

# A failed main script does not wait for its peers.
if [ $code -ne 0 ]; then stop_peers; fi
for i in "${!peer_pids[@]}"; do
  wait "${peer_pids[$i]}"
  peer_code=$?
  # A peer whose script ends with "abort" is killed as it asked.
  if [ $peer_code -eq 137 ] &&
    [ "$(tail -n 1 "${peer_outs[$i]}")" = "flyhost: abort: killed with SIGKILL" ]; then
    peer_code=0
  fi
  sed "s/^/[peer ${peer_names[$i]}] /" "${peer_outs[$i]}"
  if [ $peer_code -eq 124 ]; then
    echo "run.sh: peer ${peer_names[$i]} timed out after 120 s" >&2
  fi
  if [ $peer_code -ne 0 ]; then
    echo "run.sh: peer ${peer_names[$i]} failed with exit code $peer_code" >&2
    if [ $code -eq 0 ]; then code=$peer_code; fi
  fi
done
peer_pids=()
exit $code
