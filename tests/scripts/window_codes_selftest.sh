#!/usr/bin/env bash
# The window code check run on spoilt copies of plugin/Windows.h: each case
# is one sed edit and the fault the check must report for it.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$repo/tests/scripts/window_codes.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# sed edit @@ expected fault (empty: the copy must pass)
cases=(
  's/x/x/@@'
  's/FourCC("atcL")/FourCC("atcl")/@@atcl is not a control of data/cvATC.win'
  's/FourCC("hist")/FourCC("list")/@@list is not a control of data/cvMain.win'
  's/FourCC("cvTC")/FourCC("cvMN")/@@data/cvATC.win is not the window cvMN'
  's/"cvPic.win"/"cvPicture.win"/@@no window file data/cvPicture.win'
  's|namespace picturewin {  // cvPic.win|namespace picturewin {|@@sPic is named outside'
  's|// cvATC.win$|// cvAcft.WIN|@@atcL is not a control of data/cvAcft.WIN'
)

# The cases run side by side, each on a copy of its own; a failure is
# written beside it.
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  (
    edit="${c%%@@*}" expected="${c#*@@}" copy="$work/$n.Windows.h"
    sed "$edit" "$repo/plugin/Windows.h" >"$copy"
    if out="$(bash "$check" "$repo" "$copy" 2>&1)"; then got=pass; else got=fail; fi
    if [ -z "$expected" ]; then
      [ "$got" = pass ] || echo "FAIL: '$edit' refused: $out" >"$work/$n.failed"
    elif [ "$got" = pass ] || ! grep -qF -- "$expected" <<<"$out"; then
      echo "FAIL: '$edit' should report '$expected', got: $out" >"$work/$n.failed"
    fi
  ) &
done
wait
failures=0
for f in "$work"/*.failed; do
  [ -e "$f" ] || continue
  cat "$f"
  failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || exit 1
echo "window codes selftest: ${#cases[@]} cases"
