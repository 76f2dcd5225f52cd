#!/usr/bin/env bash
# MERU with real simulators: one flyhost hosts a session and JOINERS others
# (default 49) join it, each on an address of its own (127.0.70.1 hosts,
# 127.0.70.2... join). The CPU each process uses over a fixed window is read
# from /proc/PID/task/*/schedstat (nanoseconds on the CPU, every thread)
# twice: idle (CorvaLink open, no session) and once every process shows all
# the others as traffic. The difference, divided by the position rounds of the
# window (one every 0.15 s, the plug-in's default rhythm) and by the other
# players each process hears from, is the CPU per peer per round.
#
# usage: bench/meru_real_peers.sh [--build DIR] [--joiners N] [--window S] [--windows K]
#   --build    the build folder (default build): its flyhost, CorvaLink.so, root/
#   --joiners  how many flyhost join the host (default 49)
#   --window   seconds of one measuring window (default 10)
#   --windows  idle windows and session windows measured, medians printed (default 3)
#   --threads  also the session CPU per round of each thread (by its place in start
#              order, 1 the main thread), all processes together
#   --hold S   keep the session S seconds more after measuring (prints a joiner's PID,
#              e.g. for strace -c -f -p PID or perf record -p PID)
#   --floor    after each session window, the machine's floor in windows of the same
#              length (the build's MeruFloor: as many processes exchanging a datagram
#              of the session's size with every other each round, over plain sockets
#              and over plain ENet), and the session's CPU per peer per round as a
#              multiple of each
# Loopback addresses beyond 127.0.0.1 and fixed ports: run it in a network
# namespace of its own, e.g.
#   unshare -n bash -c 'ip link set lo up && bench/meru_real_peers.sh --joiners 49'
# Every process it starts is ended by its PID when it ends. Not run by ctest.
set -u
build=build joiners=49 window=10 windows=3 threads=0 hold=0 floor=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --joiners) joiners=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --windows) windows=$2; shift 2 ;;
    --threads) threads=1; shift ;;
    --hold) hold=$2; shift 2 ;;
    --floor) floor=1; shift ;;
    *) sed -n '2,/^set -u/p' "$0" | sed '$d' >&2; exit 2 ;;
  esac
done
flyhost=$build/flyhost plugin=$build/CorvaLink.so root=$build/root
floor_bin=$build/MeruFloor
[ "$floor" -eq 1 ] || floor_bin=
for f in "$flyhost" "$plugin" "$root" $floor_bin; do
  [ -e "$f" ] || { echo "meru_real_peers: no $f (build first)" >&2; exit 2; }
done
flyhost=$(realpath "$flyhost") plugin=$(realpath "$plugin") root=$(realpath "$root")
interval=0.15
players=$((joiners + 1))
host_ip=127.0.70.1

work=$(mktemp -d "${TMPDIR:-/tmp}/meru-real-peers.XXXXXX") || exit 2
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

# One script per simulator: open CorvaLink, wait idle for "join", then host
# or dial the host, wait until all the others are traffic, then for "stop".
write_script() {  # INDEX FILE
  local i=$1 file=$2
  {
    printf 'setting Corvalink Callsign MR%04d\n' "$i"
    printf 'menu Plugins CorvaLink\nexpect open cvAC\npick cvAC list B738\nclick cvAC slBn\n'
    printf 'fly lat %s lon 2.25 alt 3500 hdg 90 spd 0\n' "$(awk "BEGIN{print 45 + $i * 0.01}")"
    printf 'timeout 900\nstatus\n'
    printf 'expect file %s/join "go"\n' "$work"
    if [ "$i" -eq 0 ]; then
      printf 'choose cvMN mP2P hSes\n'
      printf 'expect history "MERU : host session created"\n'
    else
      printf 'expect file %s/sim.0.out "MERU : host session created"\n' "$work"
      printf 'choose cvMN mP2P sHos\nexpect open cvPS\ntype cvPS IpEd %s\nclick cvPS cTSe\n' "$host_ip"
      printf 'expect history "MERU : Connection to distant HOST SUCCEEDED"\n'
    fi
    printf 'expect trafficcount %d\nstatus\n' "$joiners"
    printf 'expect file %s/stop "go"\nquit\n' "$work"
  } >"$file"
}

outs=()
for i in $(seq 0 "$joiners"); do
  dir=$work/sim.$i
  mkdir -p "$dir/root" "$dir/config"
  cp -R "$root/." "$dir/root/" || exit 2
  printf '[Corvalink]\nMapPort=0\n' >"$dir/config/flyhost.ini"
  write_script "$i" "$dir/script.fly"
  ip=127.0.70.$((i + 1))
  outs+=("$work/sim.$i.out")
  XDG_CONFIG_HOME=$dir/config "$flyhost" --plugin "$plugin" --root "$dir/root" --ip "$ip" \
    --settings "$dir/config/flyhost.ini" --script "$dir/script.fly" </dev/null \
    >"$work/sim.$i.out" 2>&1 &
  pids+=($!)
done

# Until every output holds COUNT lines with TEXT (a condition), or a process
# has ended, or LIMIT seconds.
wait_all() {  # TEXT COUNT LIMIT
  local text=$1 count=$2 limit=$3 start=$SECONDS
  while [ $((SECONDS - start)) -lt "$limit" ]; do
    local ready=0
    for i in "${!outs[@]}"; do
      if ! kill -0 "${pids[$i]}" 2>/dev/null; then
        echo "meru_real_peers: simulator $i ended early:" >&2
        tail -n 20 "${outs[$i]}" >&2
        return 1
      fi
      [ "$(grep -c -F -- "$text" "${outs[$i]}")" -ge "$count" ] && ready=$((ready + 1))
    done
    [ "$ready" -eq "${#outs[@]}" ] && return 0
    sleep 0.2
  done
  echo "meru_real_peers: not every simulator showed '$text' within $limit s" >&2
  return 1
}

# Nanoseconds on the CPU and context switches of all threads of all the
# processes so far.
cpu_ns() {
  local total=0 pid t
  for pid in "${pids[@]}"; do
    for t in /proc/"$pid"/task/*/schedstat; do
      read -r ns _ <"$t" 2>/dev/null && total=$((total + ns))
    done
  done
  echo "$total"
}
switches() {
  local total=0 pid
  for pid in "${pids[@]}"; do
    total=$((total + $(awk '/ctxt_switches/ {s += $2} END {print s + 0}' /proc/"$pid"/task/*/status 2>/dev/null)))
  done
  echo "$total"
}
# One window: "NS SWITCHES" used by all processes in it.
measure() {
  local c0 s0 c1 s1
  c0=$(cpu_ns) s0=$(switches)
  sleep "$window"
  c1=$(cpu_ns) s1=$(switches)
  echo "$((c1 - c0)) $((s1 - s0))"
}
# "K NS" of every thread of every process, K its place by start time (1 the
# main thread; the threads are unnamed, and thread ids wrap), summed over the
# processes.
thread_ns() {
  local pid t
  for pid in "${pids[@]}"; do
    for t in /proc/"$pid"/task/*; do
      local stat ns
      read -r stat <"$t/stat" 2>/dev/null && read -r ns _ <"$t/schedstat" 2>/dev/null &&
        echo "$(echo "${stat##*) }" | cut -d' ' -f20) ${t##*/} $ns"
    done | sort -n -k1,1 -k2,2 | awk '{print NR, $3}'
  done | awk '{s[$1] += $2} END {for (k in s) print k, s[k]}'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

rounds=$(awk "BEGIN{print $window / $interval}")
report() {  # PHASE NS SWITCHES
  awk -v phase="$1" -v ns="$2" -v sw="$3" -v p="$players" -v r="$rounds" -v w="$window" 'BEGIN {
    printf "%-8s cpu %6.2f %% of a core per process, %8.1f us per process per round, %7.1f switches per process per round\n",
      phase, ns / 1e9 / w / p * 100, ns / 1e3 / p / r, sw / p / r }'
}

echo "meru_real_peers: $players simulators ($joiners joiners), windows of $window s ($rounds rounds), load $(cut -d' ' -f1-3 /proc/loadavg)"
wait_all "> status" 1 300 || exit 1
sleep 2
idle=()
for _ in $(seq "$windows"); do
  m=$(measure); idle+=("$m"); report idle $m
done
echo go >"$work/join"
start=$SECONDS
wait_all "> status" 2 600 || exit 1
echo "meru_real_peers: every simulator shows the $joiners others after $((SECONDS - start)) s"
sleep 3
sess=() floor_sockets=() floor_enet=()
# The session's datagrams are about 121 bytes on the wire, one to each peer a
# round; ENet's own header of an unguaranteed packet is 12 of them.
run_floor() {  # MODE SIZE: the floor's CPU per peer per round, in us
  local line
  line=$("$floor_bin" --mode "$1" --players "$players" --interval "$interval" --size "$2" \
    --window "$window")
  echo "$line" >&2
  echo "$line" | sed -n 's/.* \([0-9.]*\) us per peer per round.*/\1/p'
}
for _ in $(seq "$windows"); do
  m=$(measure); sess+=("$m"); report session $m
  if [ "$floor" -eq 1 ]; then
    floor_sockets+=("$(run_floor sockets 121)")
    floor_enet+=("$(run_floor enet 109)")
  fi
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
if [ "$threads" -eq 1 ]; then
  thread_ns >"$work/threads.0"
  sleep "$window"
  thread_ns >"$work/threads.1"
  echo "session CPU per round by thread (place in start order, us, all $players processes):"
  awk -v r="$rounds" 'NR == FNR {a[$1] = $2; next} {printf "  %-16s %10.1f\n", $1, ($2 - a[$1]) / 1e3 / r}' \
    "$work/threads.0" "$work/threads.1" | sort -k2 -nr
fi
if [ "$hold" -gt 0 ]; then
  echo "meru_real_peers: holding the session $hold s; a joiner is PID ${pids[1]}"
  sleep "$hold"
fi
echo go >"$work/stop"

idle_ns=$(for m in "${idle[@]}"; do echo "${m% *}"; done | median)
sess_ns=$(for m in "${sess[@]}"; do echo "${m% *}"; done | median)
sess_sw=$(for m in "${sess[@]}"; do echo "${m#* }"; done | median)
idle_sw=$(for m in "${idle[@]}"; do echo "${m#* }"; done | median)
awk -v i="$idle_ns" -v s="$sess_ns" -v isw="$idle_sw" -v ssw="$sess_sw" -v p="$players" -v r="$rounds" -v load="$load" 'BEGIN {
  printf "median idle %.1f us, session %.1f us per process per round; load %s\n", i / 1e3 / p / r, s / 1e3 / p / r, load
  printf "cpu per peer per round: %.2f us (session minus idle, %d players, %.1f switches per peer per round)\n",
    (s - i) / 1e3 / p / r / (p - 1), p, (ssw - isw) / p / r / (p - 1) }'
if [ "$floor" -eq 1 ]; then
  fs=$(printf '%s\n' "${floor_sockets[@]}" | median)
  fe=$(printf '%s\n' "${floor_enet[@]}" | median)
  awk -v i="$idle_ns" -v s="$sess_ns" -v p="$players" -v r="$rounds" -v fs="$fs" -v fe="$fe" 'BEGIN {
    m = (s - i) / 1e3 / p / r / (p - 1)
    printf "floor per peer per round: %.2f us plain sockets, %.2f us plain ENet; the session is %.2fx and %.2fx\n",
      fs, fe, (fs > 0) ? m / fs : 0, (fe > 0) ? m / fe : 0 }'
fi
exit 0
