#!/usr/bin/env bash
# The whole flyhost process idle, CorvaLink loaded and open and nothing
# happening, beside a flyhost whose CorvaLink stays closed (its frame call
# returns at once) and the machine's floor for a frame loop: FrameSleeper, a
# loop that only wakes at the same rate (once sleeping to an absolute time,
# once the time left to it). All run at the same time, so that they share
# the machine's load. The CPU of every thread over a window is read from
# /proc/PID/task/*/schedstat (nanoseconds on a processor, not ticks), and so
# are its wake-ups (the times it was put on a processor).
#
# usage: bench/flyhost_idle.sh [--build DIR] [--window S] [--windows K] [--threads]
#   --build    the build folder (default build): its flyhost, CorvaLink.so, root/, FrameSleeper
#   --window   seconds of one measuring window (default 30)
#   --windows  windows measured; medians printed (default 3)
#   --threads  also each thread of flyhost: CPU and wake-ups a second (last window)
# CorvaLink's live map listens on 127.0.0.1: run it in a network namespace of
# its own, e.g.
#   unshare -n bash -c 'ip link set lo up && bench/flyhost_idle.sh'
# Every process it starts is ended by its PID when it ends. Not run by ctest.
set -u
build=build window=30 windows=3 threads=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --threads) threads=1; shift ;;
    *) sed -n '2,/^set -u/p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
flyhost=$build/flyhost plugin=$build/CorvaLink.so root=$build/root sleeper=$build/FrameSleeper
for f in "$flyhost" "$plugin" "$root" "$sleeper"; do
  [ -e "$f" ] || { echo "flyhost_idle: no $f (build first)" >&2; exit 2; }
done
flyhost=$(realpath "$flyhost") plugin=$(realpath "$plugin") root=$(realpath "$root")

work=$(mktemp -d "${TMPDIR:-/tmp}/flyhost-idle.XXXXXX") || exit 2
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

# One simulator each: CorvaLink opened, or left closed.
start_flyhost() {  # NAME SCRIPT-LINES
  local dir=$work/$1
  mkdir -p "$dir/root" "$dir/config"
  cp -R "$root/." "$dir/root/" || exit 2
  printf '%b' "$2" >"$dir/idle.fly"
  XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state "$flyhost" --plugin "$plugin" \
    --root "$dir/root" --settings "$dir/config/flyhost.ini" --script "$dir/idle.fly" \
    </dev/null >"$dir/flyhost.out" 2>&1 &
  pids+=($!)
}
start_flyhost open 'menu Plugins CorvaLink\nexpect open cvMN\nstatus\nwait 86400\n'
start_flyhost closed 'status\nwait 86400\n'
"$sleeper" & pids+=($!)
"$sleeper" --relative & pids+=($!)
names=("flyhost, CorvaLink open" "flyhost, CorvaLink closed" "FrameSleeper (absolute)" "FrameSleeper (relative)")

sleep 5  # past the start and the opening's work

# Nanoseconds on a processor of all threads of PID.
cpu_ns() {
  local total=0 t ns
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null && total=$((total + ns))
  done
  echo "$total"
}
# "TID NAME NS SLICES" for each thread of PID.
thread_lines() {
  local t tid ns q n name
  for t in /proc/"$1"/task/*; do
    tid=${t##*/}
    read -r ns q n <"$t/schedstat" 2>/dev/null || continue
    name=$(tr ' ' '_' <"$t/comm" 2>/dev/null)
    echo "$tid $name $ns $n"
  done
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A runs
for w in $(seq "$windows"); do
  for i in "${!pids[@]}"; do
    kill -0 "${pids[$i]}" 2>/dev/null || { echo "flyhost_idle: ${names[$i]} ended:" >&2; tail -n 20 "$work"/*/flyhost.out >&2; exit 1; }
  done
  before=() ; for pid in "${pids[@]}"; do before+=("$(cpu_ns "$pid")"); done
  [ "$threads" -eq 1 ] && thread_lines "${pids[0]}" >"$work/threads.0"
  start=$(date +%s.%N)
  sleep "$window"
  after=() ; for pid in "${pids[@]}"; do after+=("$(cpu_ns "$pid")"); done
  [ "$threads" -eq 1 ] && thread_lines "${pids[0]}" >"$work/threads.1"
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')
  line="window $w (load $(cut -d' ' -f1 /proc/loadavg)):"
  for i in "${!pids[@]}"; do
    pct=$(awk -v a="${before[$i]}" -v b="${after[$i]}" -v s="$seconds" 'BEGIN {printf "%.4f", (b - a) / (s * 1e7)}')
    runs[$i]="${runs[$i]:-} $pct"
    line="$line | ${names[$i]} $pct %"
  done
  echo "$line"
done
echo "medians of $windows windows of $window s, % of one core:"
for i in "${!pids[@]}"; do
  printf '  %-26s %s %%\n' "${names[$i]}" "$(tr ' ' '\n' <<<"${runs[$i]}" | grep . | median)"
done
if [ "$threads" -eq 1 ]; then
  echo "flyhost's threads in the last window (CPU % of a core, wake-ups a second):"
  join <(sort "$work/threads.0") <(sort "$work/threads.1") |
    awk -v s="$window" '{printf "  %-8s %-16s %8.4f %% %8.1f /s\n", $1, $2, ($6 - $3) / (s * 1e7), ($7 - $4) / s}'
fi
