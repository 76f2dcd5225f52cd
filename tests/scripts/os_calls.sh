#!/usr/bin/env bash
# The operating system is reached only through platform/ (and flyhost's
# host/): no other folder of the plug-in includes a POSIX or Windows system
# header or asks for _WIN32, so that each service has its one interface
# with a POSIX and a Win32 back-end. The DirectPlay substitute (dplay/) is a
# platform library of its own, as the system's DirectPlay is, and keeps its
# own two halves. Every folder of sources is named here, so a new one is
# checked or allowed on purpose.
#   os_calls.sh SOURCE_ROOT
set -euo pipefail
root="$1"
dirs=(frame plugin text wire net traffic atc weather ui map p2p hostapi tsremote)
# May call the system: the platform services, flyhost, the substitute; and
# the test, benchmark and fuzzing programs, which are not shipped.
allowed=(platform host dplay tests bench fuzz)
headers='unistd|poll|fcntl|dlfcn|pthread|signal|termios|pwd|netdb|spawn|dirent|sys/[a-z_]+|arpa/[a-z_]+|netinet/[a-z_]+|windows|winsock2?|ws2tcpip|wininet|wincrypt|dpapi|bcrypt|io|direct|sodium|curl/curl'
found=0
for d in "${dirs[@]}"; do
  [ -d "$root/$d" ] || continue
  while IFS= read -r hit; do
    echo "os_calls: ${hit#"$root/"}"
    found=1
  done < <(grep -rnE --include='*.cpp' --include='*.h' \
             -e "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)\.h>" \
             -e '\b_WIN32\b' "$root/$d" || true)
done
for path in "$root"/*/; do
  d="$(basename "$path")"
  [[ " ${dirs[*]} ${allowed[*]} " == *" $d "* ]] && continue
  [[ "$d" == build* ]] && continue
  [ -n "$(find "$path" \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ] || continue
  echo "os_calls: $d/ holds sources but is neither checked nor allowed system calls (tests/scripts/os_calls.sh)"
  found=1
done
if [ "$found" = 1 ]; then
  echo "os_calls: the system is reached through platform/ only (see ARCHITECTURE.md, \"Platforms\")"
  exit 1
fi
echo "ok"
