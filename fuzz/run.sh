#!/usr/bin/env bash
# Runs the fuzz harnesses, each for a given time, a few side by side.
#   fuzz/run.sh [--seconds N] [--jobs J] [--build DIR] [--out DIR] [harness ...]
# Defaults: 60 seconds each, 3 at a time, all harnesses, build/fuzz, build/fuzz-runs.
# --seconds 0 replays the corpora once each (no new inputs), as the default
# test suite does.
# The checked-in corpus (fuzz/corpus/NAME) is read, never written; what a run
# finds new goes to OUT/corpus/NAME (kept for the next run), crashes and
# hangs to OUT/artifacts, each harness's log to OUT/logs. Exits 1 when any
# harness found a fault, with the logs of those that did printed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"

seconds=60 jobs=3 build="$repo/build/fuzz" out="$repo/build/fuzz-runs" names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
mkdir -p "$out" && out="$(cd "$out" && pwd)"

# Build when a harness is missing (the main build makes them when clang++ is there).
for name in "${names[@]}"; do
  if [ ! -x "$build/fuzz_$name" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
      cmake --build "$build" -j "${BUILD_JOBS:-8}" >/dev/null || { echo "run.sh: build failed" >&2; exit 2; }
    break
  fi
done

# A private network namespace where one can be had: the harnesses' loopback
# servers then never meet anyone else's.
netns=()
if command -v ip >/dev/null 2>&1 && unshare -n true 2>/dev/null; then
  netns=(unshare -n bash -c 'ip link set lo up && exec "$@"' netns)
fi

run_one() {
  local name="$1" log="$out/logs/$1.log"
  mkdir -p "$out/corpus/$name" "$out/artifacts" "$out/logs"
  # Paths are absolute: the harnesses change into a root of their own.
  local span=(-max_total_time="$seconds")
  [ "$seconds" = 0 ] && span=(-runs=0)
  "${netns[@]}" "$build/fuzz_$name" "${span[@]}" -timeout=25 \
      -rss_limit_mb=2560 -max_len=8192 -print_final_stats=1 \
      -dict="$here/dict/$name.dict" -artifact_prefix="$out/artifacts/$name-" \
      "$out/corpus/$name" "$here/corpus/$name" >"$log" 2>&1
  echo $? >"$out/logs/$name.rc"
}

start=$(date +%s)
running=0
for name in "${names[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "run.sh: no harness $name" >&2; exit 2; }
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0
printf '%-16s %-6s %12s %8s %8s %8s %8s %s\n' harness result executions seconds cov ft corpus findings
for name in "${names[@]}"; do
  log="$out/logs/$name.log" rc="$(cat "$out/logs/$name.rc" 2>/dev/null || echo 2)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  secs="$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  corpus="$(find "$out/corpus/$name" -type f | wc -l)"
  findings="$(find "$out/artifacts" -name "$name-*" -newermt "@$start" | wc -l)"
  result=ok
  if [ "$rc" != 0 ]; then result=FAULT; failed=1; fi
  printf '%-16s %-6s %12s %8s %8s %8s %8s %s\n' "$name" "$result" "${execs:--}" "${secs:--}" \
         "${cov:--}" "${ft:--}" "$corpus" "$findings"
done
if [ "$failed" -ne 0 ]; then
  for name in "${names[@]}"; do
    [ "$(cat "$out/logs/$name.rc")" = 0 ] && continue
    echo "---- $name ($out/logs/$name.log)"
    grep -v '^#\|^"' "$out/logs/$name.log" | tail -60
  done
fi
exit "$failed"
