#!/usr/bin/env bash
# Every window and control that plugin/Windows.h names exists, with that code,
# in the window file its comment names: a code spelled wrong in either place
# would leave a control the plug-in never hears from.
# Usage: window_codes.sh [source root] [header]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
header="${2:-$root/plugin/Windows.h}"
cd "$root"

# The identifiers a window file defines: the window's own, then every
# control's and item's (an item without an identifier has none).
ids() {
  awk '
    { sub(/^[ \t]+/, "") }
    /^$/ || /^#/ { next }
    $1 == "window" { print "window " $2; next }
    $1 == "item" && substr($2, 1, 1) != "\"" { print $2; next }
    $1 ~ /^(list|text|label|button|popup|check|radio|picture|value|number|menu)$/ { print $2 }
  ' "data/$1"
}

faults=0
fault() { echo "window codes: $*"; faults=$((faults + 1)); }

file=""
checked=0
while IFS= read -r line; do
  if [[ "$line" =~ FourCC\(\"(....)\"\)\;[[:space:]]*//[[:space:]]*\"([^\"]+)\" ]]; then
    code="${BASH_REMATCH[1]}" win="${BASH_REMATCH[2]}"
    if [ ! -f "data/$win" ]; then fault "no window file data/$win for $code"; continue; fi
    ids "$win" | grep -qxF "window $code" || fault "data/$win is not the window $code"
    checked=$((checked + 1))
  elif [[ "$line" =~ ^namespace[[:space:]]+[a-z]+[[:space:]]*\{[[:space:]]*//[[:space:]]*([^[:space:]]+) ]]; then
    file="${BASH_REMATCH[1]}"
    [ -f "data/$file" ] || fault "no window file data/$file"
  elif [[ "$line" =~ ^\}[[:space:]]*//[[:space:]]*namespace ]]; then
    file=""
  elif [[ "$line" =~ FourCC\(\"(....)\"\) ]]; then
    code="${BASH_REMATCH[1]}"
    if [ -z "$file" ]; then fault "$code is named outside a window's namespace"; continue; fi
    ids "$file" | grep -qxF -- "$code" || fault "$code is not a control of data/$file"
    checked=$((checked + 1))
  fi
done < "$header"

[ "$checked" -gt 0 ] || fault "no code found in $header"
if [ "$faults" -gt 0 ]; then
  echo "window codes: $faults fault(s) in $header"
  exit 1
fi
echo "window codes: $checked codes found in their window files"
