#!/usr/bin/env bash
# The format check on a two-file tree: a file as .clang-format writes it
# passes, one with a stray blank fails and is named.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$repo/.clang-format" "$work/"
mkdir -p "$work/net" "$work/atc"
printf 'int x = 1;\n' >"$work/net/Good.cpp"
bash "$repo/tests/scripts/format_clean.sh" "$work" >/dev/null || { echo "FAIL: a clean tree refused"; exit 1; }
printf 'int  y = 2;\n' >"$work/atc/Bad.h"
if out="$(bash "$repo/tests/scripts/format_clean.sh" "$work" 2>&1)"; then
  echo "FAIL: atc/Bad.h passed"; exit 1
fi
grep -qx 'format: not as .clang-format writes it: atc/Bad.h' <<<"$out" || { echo "FAIL: got: $out"; exit 1; }
echo "format selftest: ok"
