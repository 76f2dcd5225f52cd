#include "ui/MainWindowOptions.h"

#include <string>

#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "hostapi/HostCodes.h"
#include "p2p/P2PSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"

namespace {

int32_t DistanceOfItem(uint32_t item) {
  switch (item) {
    case mainwin::kDistance100: return 100;
    case mainwin::kDistance10: return 10;
    case mainwin::kDistance20: return 20;
    case mainwin::kDistance40: return 40;
    case mainwin::kDistance5: return 5;
    default: return 0;  // 'mpno' and anything else
  }
}
// The pop-up's item for a limit; 0 when the pop-up has none for it.
uint32_t ItemOfDistance(int32_t distance) {
  for (uint32_t item : {mainwin::kDistance5, mainwin::kDistance10, mainwin::kDistance20,
                        mainwin::kDistance40, mainwin::kDistance100, mainwin::kDistanceNone})
    if (DistanceOfItem(item) == distance) return item;
  return 0;
}
}  // namespace

void ShowTransponderMode() {
  HostSetText(kMainWindow, mainwin::kTransponderMode,
              TransponderModeName(g_atcState.transponderState));
}

bool LowResolutionChecked() { return HostGetCheckbox(kMainWindow, mainwin::kLowResolution) != 0; }

void FillMainWindowOptions() {
  HostPopupSelect(kMainWindow, mainwin::kPilotPopup, 0);
  int32_t distance = 0;
  ReadSettingInt(kKeyMPDistance, distance);
  g_pluginState.trafficDistanceLimit = distance;
  // The pop-up shows the limit in effect (nothing stored: no traffic), not
  // the file's first item.
  const uint32_t distanceItem = ItemOfDistance(distance);
  if (distanceItem) HostPopupSelect(kMainWindow, mainwin::kDistancePopup, distanceItem);
  ShowTransponderMode();
  HostListClearColumns(kMainWindow, mainwin::kHistory);
  HostListAddColumn(kMainWindow, mainwin::kHistory, 1024, "History");
  ReadSettingInt(kKeyAutoWeather, g_pluginState.autoWeather);
  HostSetCheckbox(kMainWindow, mainwin::kAutoWeather, g_pluginState.autoWeather);
  ReadSettingInt(kKeyEnableNATServer, g_pluginState.peerVoiceFlag);
  HostSetCheckbox(kMainWindow, mainwin::kPeerVoice, g_pluginState.peerVoiceFlag);
  // Absent "LowAIRes": the box stays off.
  int32_t lowRes = 0;
  ReadSettingInt(kKeyLowAIRes, lowRes);
  HostSetCheckbox(kMainWindow, mainwin::kLowResolution, lowRes);
  ClearHistory();
  if (!distanceItem)
    ShowMessage(("Traffic range: " + std::to_string(distance) + " NM (from the settings)").c_str());
}

// datum matters only for the distance pop-up and event only for voice activation. The other cases
// ask the control for its present state.
void OnOptionEvent(uint32_t control, uint32_t event, uint32_t datum) {
  switch (control) {
    case mainwin::kDistancePopup: {
      HostPopupSelect(kMainWindow, mainwin::kDistancePopup, datum);
      int32_t value = DistanceOfItem(datum);
      // The new limit is in the state at once and is stored for the next start. Choosing the item
      // for 20 stores 20 and says "Changed MP distance to: 20".
      g_pluginState.trafficDistanceLimit = value;
      WriteSettingInt(kKeyMPDistance, value);
      ShowMessage(("Changed MP distance to: " + std::to_string(value)).c_str());
      break;
    }
    case mainwin::kAutoWeather: {
      int32_t state = HostGetCheckbox(kMainWindow, mainwin::kAutoWeather);
      // Compared with the state, so an event that leaves the box unchanged does not write the
      // setting.
      if (state != g_pluginState.autoWeather) {
        g_pluginState.autoWeather = state;
        WriteSettingInt(kKeyAutoWeather, g_pluginState.autoWeather);
      }
      break;
    }
    case mainwin::kPeerVoice: {
      int32_t state = HostGetCheckbox(kMainWindow, mainwin::kPeerVoice);
      if (state != g_pluginState.peerVoiceFlag) {
        g_pluginState.peerVoiceFlag = state;
        WriteSettingInt(kKeyEnableNATServer, g_pluginState.peerVoiceFlag);
      }
      break;
    }
    case mainwin::kLowResolution:
      // Written at each event of this box, as there is no state value to compare with.
      WriteSettingInt(kKeyLowAIRes, HostGetCheckbox(kMainWindow, mainwin::kLowResolution));
      break;
    case mainwin::kVoiceActivation:
      // Other events of this control are ignored. The value passed on is read from the control and
      // not derived from the event.
      if (event == kEventCheck || event == kEventUncheck)
        P2PSetVoiceActivation(HostGetRadioButton(kMainWindow, mainwin::kVoiceActivation));
      break;
    default: break;
  }
}
