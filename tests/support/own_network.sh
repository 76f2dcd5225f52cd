#!/usr/bin/env bash
# Runs a program in a network namespace of its own (loopback up), so that
# the fixed loopback addresses and ports of its cases meet no other test
# running beside it. Without namespaces the run is skipped (77), not left to
# collide.
# usage: own_network.sh PROGRAM [ARGS...]
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi
if ! unshare -rn true 2>/dev/null; then
  echo "own_network.sh: no network namespace to be had (unshare -rn): skipped" >&2
  exit 77
fi
exec unshare -rn bash -c 'ip link set lo up && exec "$@"' own_network "$@"
