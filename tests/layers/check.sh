#!/usr/bin/env bash
# Fails when a file includes a layer above its own (see ARCHITECTURE.md):
#   hostapi < platform, text < plugin/ and wire/ (the services) < net < atc traffic weather p2p < ui map < frame
# (the module's frame: entry points, idle loop, the wiring of subsystems); one folder, one layer.
# flyhost (host/) and the voice remote library see only hostapi/ of the plug-in,
# and the operating-system helpers of platform/ that know nothing of it.
# atc/, traffic/ and weather/ name no window of another folder (atc/ has the ATC window).
# wire/ (a reader and writer per kind of line) includes only itself and
# text/: no host call, no global state of the plug-in, no thread.
# The route table of frame/Wiring.cpp names only the protocol's prefixes (net/Dispatch.cpp).
# The DirectPlay substitute (dplay/) is a library of its own, outside the
# layers: it includes only itself, ENet, Opus, the standard library and the
# system's headers (it is a platform library, as the system's DirectPlay is),
# and of it p2p/ and flyhost include only its public folder, dplay/include/dplay/
# (as "dplay/..."); dplay/src/ is its own.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"

# The layer of a path, into $layer (no subshell: it runs for every include).
rank() {
  case "$1" in
    hostapi/*) layer=0 ;;
    platform/*|text/*) layer=1 ;;
    plugin/*|wire/*) layer=2 ;;
    net/*) layer=3 ;;
    atc/*|traffic/*|weather/*|p2p/*) layer=4 ;;
    ui/*|map/*) layer=5 ;;
    frame/*) layer=6 ;;
    *) layer=-1 ;;
  esac
}

# The C, POSIX and Windows headers the substitute may use beside the C++ library
# (whose headers carry no extension).
dplay_system='^((sys|arpa|netinet)/[a-z_]+|poll|unistd|fcntl|pthread|errno|signal|time|netdb|windows|winsock2|ws2tcpip)\.h$'

faults=0
while IFS= read -r -d '' file; do
  file="${file#./}"
  case "$file" in dplay/*)
    while IFS= read -r included; do
      header="${included:1:${#included}-2}"
      if [[ "$included" == \"* ]]; then
        # Its public folder, its own sources, or a neighbour.
        [[ "$header" == dplay/* || "$header" != */* ]] && continue
      else
        [[ "$header" == enet/* || "$header" == opus/* ]] && continue
        [[ "$header" != */* && "$header" != *.* ]] && continue  # the C++ library
        [[ "$header" =~ $dplay_system ]] && continue
      fi
      echo "layers: $file includes $header (the substitute includes only itself, ENet, Opus and the standard library)"
      faults=$((faults + 1))
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$file")
    continue ;;
  esac
  case "$file" in wire/*)
    while IFS= read -r included; do
      header="${included:1:${#included}-2}"
      if [[ "$included" == \"* ]]; then
        [[ "$header" == wire/* || "$header" == text/* || "$header" != */* ]] && continue
      else
        [[ "$header" =~ ^(thread|mutex|shared_mutex|atomic|condition_variable|future|pthread\.h)$ ]] || continue
      fi
      echo "layers: $file includes $header (wire/ includes only text/, and takes no thread)"
      faults=$((faults + 1))
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$file")
    continue ;;
  esac
  rank "$file"
  own=$layer
  while IFS= read -r included; do
    [ -n "$included" ] || continue
    # Includes are written from the source root; a bare name is a neighbour.
    [[ "$included" == */* ]] || continue
    # The substitute's public folder, for p2p/ and flyhost only; the rest of
    # it is its own.
    case "$included" in
      dplay/src/*)
        echo "layers: $file includes $included, private to the DirectPlay substitute (its public headers are dplay/...)"
        faults=$((faults + 1))
        continue ;;
      dplay/*)
        case "$file" in p2p/*|host/*) ;; *)
          echo "layers: $file includes $included (only p2p/ and flyhost use the DirectPlay substitute)"
          faults=$((faults + 1)) ;;
        esac
        continue ;;
    esac
    case "$file" in
      host/*|tsremote/*)
        case "$included" in host/*|hostapi/*|platform/*|tsremote/*) ;; *)
          echo "layers: $file includes $included (the host sees only hostapi/ and platform/)"
          faults=$((faults + 1)) ;;
        esac
        continue ;;
    esac
    rank "$included"
    theirs=$layer
    [ "$theirs" -ge 0 ] || continue
    if [ "$theirs" -gt "$own" ]; then
      echo "layers: $file includes $included, a layer above it"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find dplay hostapi platform text plugin wire net atc traffic weather p2p ui map frame host tsremote \
           -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

# Of the tests and benchmarks, only tests/dplay/internal/ (linked with
# dplay_internal, not the shared library) reaches into the substitute's
# sources; the rest use its public face, as the plug-in does.
while IFS= read -r -d '' file; do
  file="${file#./}"
  case "$file" in tests/dplay/internal/*) continue ;; esac
  while IFS= read -r included; do
    echo "layers: $file includes $included, private to the DirectPlay substitute (its public headers are dplay/...; tests of its internals are in tests/dplay/internal/)"
    faults=$((faults + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(dplay\/src\/[^"]*\)".*/\1/p' "$file")
done < <(find tests bench -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

# Each window, by name, namespace and code, and the folder whose code it is.
windows=(
  "kMainWindow mainwin cvMN ui"
  "kAircraftWindow aircraftwin cvAC ui"
  "kFlightPlanWindow flightplanwin cvFP ui"
  "kConnectWindow connectwin cvCN net"
  "kATCWindow atcwin cvTC atc"
  "kSessionWindow sessionwin cvPS p2p"
  "kPictureWindow picturewin cvPC frame"
)
# atc/, traffic/ and weather/ name no window but their own: what they show
# elsewhere goes through a hook.
for folder in atc traffic weather; do
  foreign=()
  for w in "${windows[@]}"; do
    read -r name space code owner <<<"$w"
    [ "$owner" = "$folder" ] || foreign+=("$name" "$space" "$code" "$owner")
  done
  # One search a file for all of them; each hit is then told its window.
  pattern=""
  for ((i = 0; i < ${#foreign[@]}; i += 4)); do
    pattern+="${pattern:+|}\<${foreign[i]}\>|\<${foreign[i + 1]}::|FourCC\(\"${foreign[i + 2]}\"\)"
  done
  while IFS= read -r -d '' file; do
    file="${file#./}"
    while IFS= read -r hit; do
      [ -n "$hit" ] || continue
      for ((i = 0; i < ${#foreign[@]}; i += 4)); do
        [[ "$hit" == "${foreign[i]}" || "$hit" == "${foreign[i + 1]}::" ||
           "$hit" == "FourCC(\"${foreign[i + 2]}\")" ]] || continue
        echo "layers: $file names $hit, a window of ${foreign[i + 3]}/"
        faults=$((faults + 1))
      done
    done < <(sed 's://.*$::' "$file" | grep -oE "$pattern" | sort -u)
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)
done

# The route table of the wiring names only prefixes of the protocol's table.
# Both are lists of quoted prefixes between "NAME[] = {" and "};".
quoted_in() {  # FILE TABLE
  sed -n "/$2\[\] = {/,/^};/p" "$1" | grep -oE '"[^"]*"' | tr -d '"'
}
if [ -f frame/Wiring.cpp ] && grep -q 'kRoutes\[\] = {' frame/Wiring.cpp; then
  protocol="$( [ -f net/Dispatch.cpp ] && quoted_in net/Dispatch.cpp kProtocolPrefixes || true)"
  if [ -z "$protocol" ]; then
    echo "layers: frame/Wiring.cpp routes lines, but net/Dispatch.cpp has no kProtocolPrefixes"
    faults=$((faults + 1))
  fi
  while IFS= read -r prefix; do
    grep -qxF -- "$prefix" <<<"$protocol" && continue
    echo "layers: frame/Wiring.cpp routes \"$prefix\", a prefix the protocol does not have"
    faults=$((faults + 1))
  done < <(sed -n '/kRoutes\[\] = {/,/^};/p' frame/Wiring.cpp | grep -oE '\{"[^"]*",' |
             sed 's/^{"//; s/",$//')
fi

if [ "$faults" -gt 0 ]; then
  echo "layers: $faults fault(s) against the layers"
  exit 1
fi
echo "layers: clean"
