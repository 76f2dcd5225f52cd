#!/usr/bin/env bash
# The plug-in spells a window, control or host code only where it names it:
# plugin/Windows.h, hostapi/HostCodes.h, or a named constant of its own
# ("constexpr uint32_t kName = FourCC(...)"). A bare FourCC("....") in code
# would dodge the check of plugin/Windows.h against the window files.
# Usage: code_literals.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"

named='^[[:space:]]*(static[[:space:]]+)?constexpr[[:space:]]+uint32_t[[:space:]]+k[A-Za-z0-9]+[[:space:]]*=[[:space:]]*FourCC\("....")[[:space:]]*;[[:space:]]*(//.*)?$'
faults=0
while IFS= read -r -d '' file; do
  file="${file#./}"
  case "$file" in plugin/Windows.h|hostapi/HostCodes.h) continue ;; esac
  while IFS=: read -r number line; do
    [[ "$line" =~ $named ]] && continue
    echo "code literals: $file:$number spells a code; name it in plugin/Windows.h or hostapi/HostCodes.h"
    faults=$((faults + 1))
  done < <(grep -n 'FourCC("' "$file" || true)
done < <(find atc frame hostapi map net p2p plugin text traffic ui weather \
           -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

if [ "$faults" -gt 0 ]; then
  echo "code literals: $faults code(s) spelled outside their names"
  exit 1
fi
echo "code literals: clean"
