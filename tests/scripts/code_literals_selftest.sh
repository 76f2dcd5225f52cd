#!/usr/bin/env bash
# The code literal check on one-file trees: what it must refuse and pass.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$repo/tests/scripts/code_literals.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file @@ line @@ expected: pass or fail
cases=(
  'atc/A.cpp@@  if (event == FourCC("actn")) Select();@@fail'
  'ui/B.h@@uint32_t code = FourCC("hist");@@fail'
  'p2p/C.cpp@@constexpr uint32_t kVoiceKey = FourCC("p2pV");@@pass'
  'plugin/Windows.h@@constexpr uint32_t hist = FourCC("hist");@@pass'
  'net/D.cpp@@constexpr uint32_t kA = FourCC("abcd"); uint32_t b = FourCC("efgh");@@fail'
)

failures=0
for i in "${!cases[@]}"; do
  IFS=$'\x1f' read -r file line expected <<<"${cases[$i]//@@/$'\x1f'}"
  tree="$work/$i"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
  if out="$(bash "$check" "$tree" 2>&1)"; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file '$line': expected $expected, got $got: $out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "code literals selftest: ${#cases[@]} cases"
