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

work=$(mktemp -d "${TMPDIR:-/tmp}/flyhost-e2e.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root" "$work/config"
cp -R "$root/." "$work/root/" || exit 2
export XDG_CONFIG_HOME="$work/config"

# "#! lineserver ARGS" lines start scripted servers in the root copy, e.g.
# "#! lineserver --ip 127.0.0.2 --record server.log".
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap 'stop_servers; rm -rf "$work"' EXIT
n=0
while IFS= read -r directive; do
  if [ -z "${LINESERVER:-}" ]; then
    echo "run.sh: $script needs a line server but LINESERVER is not set" >&2
    exit 2
  fi
  n=$((n + 1))
  out="$work/lineserver.$n.out"
  (cd "$work/root" && eval "set -- $directive" && exec "$LINESERVER" "$@") >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "^listening" "$out" && break
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then
      echo "run.sh: line server failed:" >&2
      cat "$out" >&2
      exit 2
    fi
    sleep 0.05
  done
done < <(sed -n 's/^#! lineserver //p' "$script")

timeout 120 "$flyhost" --plugin "$plugin" --root "$work/root" \
  --settings "$work/config/flyhost.ini" --script "$script" </dev/null
code=$?
if [ $code -eq 124 ]; then
  echo "run.sh: $script timed out after 120 s" >&2
fi
exit $code
