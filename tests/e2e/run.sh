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

timeout 120 "$flyhost" --plugin "$plugin" --root "$work/root" \
  --settings "$work/config/flyhost.ini" --script "$script" </dev/null
code=$?
if [ $code -eq 124 ]; then
  echo "run.sh: $script timed out after 120 s" >&2
fi
exit $code
