#!/usr/bin/env bash
# ctest pads every result line to its longest test name, 44 columns besides:
# a name past the bound widens the whole suite's output beyond a terminal.
set -euo pipefail
build="$1" max="$2"
ctest --test-dir "$build" -N | awk -v max="$max" '
  /Test +#[0-9]+: / { n++; if (length($3) > max) { print "too long (" length($3) " > " max "): " $3; bad = 1 } }
  END { if (n < 100) { print "only " n " tests listed"; bad = 1 } exit bad }'
