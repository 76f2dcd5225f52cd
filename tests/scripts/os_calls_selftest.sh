#!/usr/bin/env bash
# os_calls.sh refuses a system header or a _WIN32 test outside platform/,
# host/ and dplay/, passes them inside, and refuses a folder it does not know.
set -euo pipefail
check="$(dirname "${BASH_SOURCE[0]}")/os_calls.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/net" "$work/platform" "$work/host" "$work/dplay/src"
printf '#include <poll.h>\n#ifdef _WIN32\n#endif\n' > "$work/platform/Ok.cpp"
printf '#include <dlfcn.h>\n' > "$work/host/Ok.cpp"
printf '#include <sys/socket.h>\n#ifdef _WIN32\n#endif\n' > "$work/dplay/src/Ok.cpp"
printf '#include <string>\n#include "platform/Sockets.h"\n' > "$work/net/Clean.cpp"
bash "$check" "$work" > "$work/out" || { cat "$work/out"; echo "FAIL: a clean tree was refused"; exit 1; }
for bad in '#include <sys/eventfd.h>' '#  include <windows.h>' '#if defined(_WIN32)' '#include <unistd.h>'; do
  printf '%s\n' "$bad" > "$work/net/Bad.cpp"
  if bash "$check" "$work" > "$work/out"; then echo "FAIL: '$bad' in net/ passed"; exit 1; fi
  grep -q 'net/Bad.cpp:1' "$work/out" || { cat "$work/out"; echo "FAIL: '$bad' not named"; exit 1; }
done
rm "$work/net/Bad.cpp"
mkdir -p "$work/radar" && printf '#include <unistd.h>\n' > "$work/radar/Scope.cpp"
if bash "$check" "$work" > "$work/out"; then echo "FAIL: an unknown folder passed"; exit 1; fi
grep -q 'radar/ holds sources' "$work/out" || { cat "$work/out"; echo "FAIL: radar/ not named"; exit 1; }
echo "ok"
