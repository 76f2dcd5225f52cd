#!/usr/bin/env bash
# flyhost.exe under Wine as tests/e2e/run.sh starts flyhost: the same
# arguments, its own Wine prefix and wineserver (wine-run.sh).
#   flyhost-wine.sh FLYHOST.EXE [FLYHOST ARGUMENTS...]
exe="$1"
shift
exec bash "$(dirname "${BASH_SOURCE[0]}")/wine-run.sh" "$exe" "$@"
