# Sourced: stand-ins for the programs scripts/setup asks, so that nothing is
# installed or fetched. Every Debian package reads as installed; npm works but
# every fetch fails, adding its arguments to $NPM_LOG and the folder it was
# asked to fetch into to $NPM_DIR_LOG (each when set, a line per fetch).
#   setup_standins BIN_FOLDER
setup_standins() {
  # The Windows part installs and cross-builds for real: left out here.
  export CORVA_SETUP_WINDOWS=0
  mkdir -p "$1"
  cat > "$1/npm" <<'FAKE'
#!/usr/bin/env bash
[ "${1:-}" = "--version" ] && { echo 10.0.0; exit 0; }
[ -z "${NPM_LOG:-}" ] || echo "$*" >> "$NPM_LOG"
[ -z "${NPM_DIR_LOG:-}" ] || pwd >> "$NPM_DIR_LOG"
exit 1
FAKE
  cat > "$1/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
printf 'install ok installed'
FAKE
  chmod +x "$1/npm" "$1/dpkg-query"
}
