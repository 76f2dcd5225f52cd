#!/usr/bin/env bash
# Runs the command in a network namespace of its own (loopback only), so
# that what Wine binds cannot meet another test's ports: Wine binds a UDP
# socket of a loopback address to its port on every address. Without the
# right to make a namespace (not root) the command runs as it is.
#   own-namespace.sh COMMAND [ARGUMENTS...]
if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec "$@"' own-namespace "$@"
fi
exec "$@"
