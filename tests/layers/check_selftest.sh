#!/usr/bin/env bash
# The layer check run on small fixture trees: each case is one file with one
# include, and whether the check must refuse it.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file | included | expected (fail or pass)
cases=(
  "net/Dispatch.cpp|atc/ATCList.h|fail"
  "net/Dispatch.cpp|traffic/PilotList.h|fail"
  "net/Dispatch.cpp|weather/Metar.h|fail"
  "net/Dispatch.cpp|ui/MainWindow.h|fail"
  "atc/Radio.cpp|ui/MainWindowOptions.h|fail"
  "traffic/ModelMatching.cpp|ui/AircraftWindow.h|fail"
  "plugin/History.cpp|net/Socket.h|fail"
  "plugin/Settings.cpp|atc/ATC.h|fail"
  "text/FieldReader.cpp|plugin/History.h|fail"
  "host/Host.cpp|net/Packet.h|fail"
  "ui/MainWindow.cpp|frame/EntryPoints.h|fail"
  "plugin/History.cpp|frame/IdleLoop.h|fail"
  "net/Dispatch.cpp|plugin/History.h|pass"
  "atc/Radio.cpp|net/Packet.h|pass"
  "p2p/P2PSession.cpp|traffic/PilotList.h|pass"
  "ui/MainWindow.cpp|atc/ATC.h|pass"
  "frame/Wiring.cpp|ui/MainWindowOptions.h|pass"
  "frame/EntryPoints.cpp|ui/MainWindow.h|pass"
  "host/Host.cpp|platform/RegularFile.h|pass"
  "net/Dispatch.cpp|Neighbour.h|pass"
  "dplay/src/Peer.cpp|text/CTextString.h|fail"
  "dplay/src/Peer.cpp|platform/Time.h|fail"
  "dplay/src/Peer.cpp|plugin/History.h|fail"
  "p2p/DPlaySession.cpp|dplay/src/Wire.h|fail"
  "host/AudioDevice.cpp|dplay/src/Peer.h|fail"
  "dplay/include/dplay/Com.h|platform/CriticalSection.h|fail"
  "tests/dplay/ComTest.cpp|dplay/src/Classes.h|fail"
  "bench/DPlayBench.cpp|dplay/src/Peer.h|fail"
  "tests/dplay/internal/WavTest.cpp|dplay/src/Wav.h|pass"
  "tests/dplay/VoiceTest.cpp|dplay/DVoice.h|pass"
  "net/Dispatch.cpp|dplay/DPlay8.h|fail"
  "dplay/src/Peer.cpp|dplay/DPlay8.h|pass"
  "dplay/src/Peer.cpp|Wire.h|pass"
  "dplay/src/Peer.cpp|dplay/src/Wire.h|pass"
  "p2p/DPlaySession.cpp|dplay/DPlay8.h|pass"
  "host/AudioDevice.cpp|dplay/Machine.h|pass"
  "wire/Positions.cpp|plugin/History.h|fail"
  "wire/Positions.cpp|net/Packet.h|fail"
  "wire/Positions.cpp|hostapi/HostTable.h|fail"
  "wire/Positions.cpp|platform/HostThread.h|fail"
  "text/FieldReader.cpp|wire/Fields.h|fail"
  "wire/Positions.cpp|text/CTextString.h|pass"
  "wire/Positions.cpp|wire/Fields.h|pass"
  "net/Dispatch.cpp|wire/Positions.h|pass"
)

failures=0
n=0
# A new, empty fixture tree in $tree.
new_tree() {
  n=$((n + 1))
  tree="$work/$n"
  mkdir -p "$tree"
}

# Runs the check on $tree; a refusal must name the fault as told. The cases
# run side by side; each writes its failure, if any, into its tree.
judge() {
  local expected="$1" named="$2" what="$3"
  (
    if out="$(bash "$check" "$tree" 2>&1)"; then got=pass; else got=fail; fi
    if [ "$got" != "$expected" ]; then
      echo "FAIL: $what: expected $expected, got $got: $out" >"$tree.failed"
    elif [ "$got" = fail ] && ! grep -qF "$named" <<<"$out"; then
      echo "FAIL: $what: the fault is not named: $out" >"$tree.failed"
    fi
  ) &
}

# A tree of one file with the given text.
try_case() {
  local file="$1" text="$2" expected="$3" named="$4" what="$5"
  new_tree
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  judge "$expected" "$named" "$file $what"
}

for c in "${cases[@]}"; do
  IFS='|' read -r file included expected <<<"$c"
  try_case "$file" "$(printf '#include <cstdint>\n  #  include "%s"  // why' "$included")" \
    "$expected" "$file includes $included" "including $included"
done

# The substitute's system headers: ENet, Opus, the C++ and C libraries only.
system_cases=(
  "sodium.h|fail"
  "commoncpp/thread.h|fail"
  "curl/curl.h|fail"
  "enet/enet.h|pass"
  "opus/opus.h|pass"
  "sys/eventfd.h|pass"
  "unordered_map|pass"
)
for c in "${system_cases[@]}"; do
  IFS='|' read -r header expected <<<"$c"
  try_case dplay/src/Endpoint.cpp "#include <$header>" "$expected" \
    "dplay/src/Endpoint.cpp includes $header" "including <$header>"
done

# wire/ takes no thread: the standard library's thread headers are refused.
for c in "thread|fail" "mutex|fail" "atomic|fail" "string_view|pass" "cstring|pass"; do
  IFS='|' read -r header expected <<<"$c"
  try_case wire/Texts.cpp "#include <$header>" "$expected" "wire/Texts.cpp includes $header" \
    "including <$header>"
done

# file | a line of it | expected: atc/, traffic/ and weather/ name only their own windows.
window_cases=(
  'atc/Radio.cpp|  HostSetText(kMainWindow, FourCC("aFrq"), shown);|fail'
  'traffic/PilotList.cpp|HostPopupClear(FourCC("cvMN"), kPilotPopup);|fail'
  'traffic/ModelMatching.cpp|HostGetCheckbox(kAircraftWindow, kBox);|fail'
  'atc/ATC.h|constexpr uint32_t kPlan = kFlightPlanWindow;|fail'
  'traffic/PilotList.cpp|HostListClear(kATCWindow, atcwin::kList);|fail'
  'atc/ATCList.cpp|HostSetLabelText(kSessionWindow, kStatus, text);|fail'
  'atc/Radio.cpp|HostGetText(kConnectWindow, connectwin::kCallsign, b, n);|fail'
  'weather/Metar.cpp|HostCloseWindow(FourCC("cvPC"));|fail'
  'weather/Winds.cpp|HostGetText(connectwinner, 0);|pass'
  'atc/ATCList.cpp|HostCloseWindow(kATCWindow);  // not kMainWindow|pass'
  'traffic/PilotList.cpp|int kMainWindowCount = 0;|pass'
  'ui/MainWindow.cpp|HostSetText(kMainWindow, FourCC("aFrq"), shown);|pass'
  'p2p/DPlaySession.cpp|HostGetCheckbox(kMainWindow, FourCC("iP2P"));|pass'
)
for c in "${window_cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  try_case "$file" "$line" "$expected" "$file names" "with '$line'"
done

# The wiring's routes against the protocol's prefixes: each case is a tree
# of both files (no protocol table when its list is "-").
route_cases=(
  '"@", "#TM", "$ER"|{"@", &handleAT},|pass'
  '"@", "#TM", "$ER"|{"#TM", &handleTM}, {"$ER", nullptr},|pass'
  '"@", "#TM", "$ER"|{"#TN", &handleTM},|fail|routes "#TN"'
  '"@", "#TM", "$ER"|{"#tm", &handleTM},|fail|routes "#tm"'
  '-|{"#TM", &handleTM},|fail|has no kProtocolPrefixes'
)
for c in "${route_cases[@]}"; do
  IFS='|' read -r known routes expected named <<<"$c"
  new_tree
  mkdir -p "$tree/net" "$tree/frame"
  [ "$known" = "-" ] ||
    printf 'const char* const kProtocolPrefixes[] = {\n    %s,\n};\n' "$known" >"$tree/net/Dispatch.cpp"
  printf 'const Route kRoutes[] = {\n    %s\n};\n' "$routes" >"$tree/frame/Wiring.cpp"
  judge "$expected" "$named" "routes $routes over $known"
done

# A clean tree and an empty one pass.
mkdir -p "$work/empty"
bash "$check" "$work/empty" >/dev/null || { echo "FAIL: an empty tree is refused"; failures=$((failures + 1)); }

wait
for f in "$work"/*.failed; do
  [ -e "$f" ] || continue
  cat "$f"
  failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || exit 1
echo "layer check self-test: $n cases"
