#!/usr/bin/env bash
# Runs a Windows program under Wine with a Wine prefix and a wineserver of
# its own: Wine makes its sockets in the wineserver's network namespace, so
# a server shared between namespaces would connect tests to each other's
# listeners. The prefix is a copy of the one scripts/setup made (its system
# files linked, not copied); the wineserver is started here, in the caller's
# namespace, and stopped by its process id when the program ends.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# ctest runs every .exe test through it (CMAKE_CROSSCOMPILING_EMULATOR).
set -uo pipefail
template="${CORVA_WINE_PREFIX:-}"
if [ -z "$template" ]; then
  if [[ "${XDG_CACHE_HOME:-}" == /* ]]; then
    template="$XDG_CACHE_HOME/corvalink/win32/wineprefix"
  else
    template="$HOME/.cache/corvalink/win32/wineprefix"
  fi
fi
[ -f "$template/system.reg" ] || { echo "wine-run: no Wine prefix at $template (run scripts/setup)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/corva-wine.XXXXXX")"
server=""
finish() {
  if [ -n "$server" ]; then
    # Every process of this prefix (the program's and Wine's own services),
    # then the server itself.
    wineserver -k 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

prefix="$work/prefix"
mkdir "$prefix"
# Registry files are rewritten whole by the wineserver (new file, renamed),
# so links to the template's system files are never written through.
cp -p "$template"/*.reg "$template"/.update-timestamp "$prefix"/ 2>/dev/null
cp -a "$template/dosdevices" "$prefix/"
cp -al "$template/drive_c" "$prefix/"
# The program's own folders are real copies' places: Wine's temp folder.
rm -rf "$prefix/drive_c/users"
cp -a "$template/drive_c/users" "$prefix/drive_c/"

# The user's configuration folder of the POSIX rule, when one is given, is
# the Windows user's %APPDATA%\CorvaLink here, so that a test's files are
# found under either rule.
if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then
  mkdir -p "$XDG_CONFIG_HOME/corvalink"
  appdata="$prefix/drive_c/users/$(id -un)/AppData/Roaming"
  mkdir -p "$appdata"
  ln -s "$XDG_CONFIG_HOME/corvalink" "$appdata/CorvaLink"
fi

export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineserver -f -p &
server=$!
# The server's socket (named after the prefix's device and inode) before the
# first client, so that the client does not start a server of its own.
socket="/tmp/.wine-$(id -u)/server-$(printf '%x' "$(stat -c %d "$prefix")")-$(printf '%x' "$(stat -c %i "$prefix")")/socket"
for _ in $(seq 200); do
  [ -S "$socket" ] && break
  kill -0 "$server" 2>/dev/null || { echo "wine-run: wineserver did not start" >&2; exit 2; }
  sleep 0.025
done
wine "$@"
rc=$?
exit "$rc"
