#!/usr/bin/env bash
# Every C++ source is as .clang-format writes it: run
# `clang-format -i FILE` on a file this names.
# Usage: format_clean.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
mapfile -d '' files < <(find atc bench frame fuzz host hostapi map net p2p platform plugin text wire \
  traffic \
  tsremote ui weather tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null)
[ "${#files[@]}" -gt 0 ] || { echo "format: no sources under $root"; exit 1; }
if ! out="$(clang-format --dry-run -Werror "${files[@]}" 2>&1)"; then
  grep -o '^[^:]*\.\(cpp\|h\)' <<<"$out" | sort -u | sed 's/^/format: not as .clang-format writes it: /'
  exit 1
fi
echo "format: ${#files[@]} files clean"
