#!/usr/bin/env bash
# CorvaLink.dll as the simulator sees it: it exports exactly the five entry
# points, by their plain names, and imports only DLLs that every Windows has.
#   dll_exports.sh OBJDUMP DLL
set -euo pipefail
objdump="$1" dll="$2"
dump="$("$objdump" -p "$dll")" || { echo "FAIL: $objdump cannot read $dll"; exit 1; }

exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
           sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)"
expected="$(printf '%s\n' DLLGetReferenceNumber DLLGetSDKVersion DLLInit DLLInitPrivate DLLKill)"
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports are not the five entry points:"
  diff <(echo "$expected") <(echo "$exports") || true
  exit 1
fi

# The system's own DLLs, in any letter case.
system='^(ADVAPI32|BCRYPT|CRYPT32|KERNEL32|MSVCRT|USER32|WINMM|WININET|WS2_32)\.DLL$'
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
[ -n "$imports" ] || { echo "FAIL: no import table in $dll"; exit 1; }
bad=0
while read -r name; do
  if ! tr '[:lower:]' '[:upper:]' <<<"$name" | grep -Eq "$system"; then
    echo "FAIL: imports $name, not a system DLL"
    bad=1
  fi
done <<<"$imports"
[ "$bad" = 0 ] || exit 1
echo "ok: $(wc -l <<<"$exports") exports, imports $(tr '\n' ' ' <<<"$imports")"
