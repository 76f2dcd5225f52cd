#include "ui/MainWindowOptions.h"

#include <string>

#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "p2p/P2PSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"

namespace {

int32_t DistanceOfItem(uint32_t item) {
  switch (item) {
    case FourCC("mp00"): return 100;
    case FourCC("mp10"): return 10;
    case FourCC("mp20"): return 20;
    case FourCC("mp40"): return 40;
    case FourCC("mp5_"): return 5;
    default: return 0;  // 'mpno' and anything else
  }
}
}  // namespace

void ShowTransponderMode() {
  HostSetText(kMainWindow, FourCC("modT"), TransponderModeName(g_atcState.transponderState));
}

bool LowResolutionChecked() { return HostGetCheckbox(kMainWindow, FourCC("lAIr")) != 0; }

void FillMainWindowOptions() {
  HostPopupSelect(kMainWindow, FourCC("spMg"), 0);
  int32_t distance = 0;
  ReadSettingInt(kKeyMPDistance, distance);
  g_trafficDistanceLimit = distance;
  ShowTransponderMode();
  HostListClearColumns(kMainWindow, FourCC("hist"));
  HostListAddColumn(kMainWindow, FourCC("hist"), 1024, "History");
  ReadSettingInt(kKeyAutoWeather, g_autoWeather);
  HostSetCheckbox(kMainWindow, FourCC("idnt"), g_autoWeather);
  ReadSettingInt(kKeyEnableNATServer, g_peerVoiceFlag);
  HostSetCheckbox(kMainWindow, FourCC("iP2P"), g_peerVoiceFlag);
  // Absent "LowAIRes": the box stays off.
  int32_t lowRes = 0;
  ReadSettingInt(kKeyLowAIRes, lowRes);
  HostSetCheckbox(kMainWindow, FourCC("lAIr"), lowRes);
  HostListClear(kMainWindow, FourCC("hist"));
  HostListAddLine(kMainWindow, FourCC("hist"), 12);
}

void OnOptionEvent(uint32_t control, uint32_t event, uint32_t datum) {
  switch (control) {
    case FourCC("mp__"): {
      HostPopupSelect(kMainWindow, FourCC("mp__"), datum);
      int32_t value = DistanceOfItem(datum);
      g_trafficDistanceLimit = value;
      WriteSettingInt(kKeyMPDistance, value);
      ShowMessage(("Changed MP distance to: " + std::to_string(value)).c_str());
      break;
    }
    case FourCC("idnt"): {
      int32_t state = HostGetCheckbox(kMainWindow, FourCC("idnt"));
      if (state != g_autoWeather) {
        g_autoWeather = state;
        WriteSettingInt(kKeyAutoWeather, g_autoWeather);
      }
      break;
    }
    case FourCC("iP2P"): {
      int32_t state = HostGetCheckbox(kMainWindow, FourCC("iP2P"));
      if (state != g_peerVoiceFlag) {
        g_peerVoiceFlag = state;
        WriteSettingInt(kKeyEnableNATServer, g_peerVoiceFlag);
      }
      break;
    }
    case FourCC("lAIr"):
      WriteSettingInt(kKeyLowAIRes, HostGetCheckbox(kMainWindow, FourCC("lAIr")));
      break;
    case FourCC("vAut"):
      if (event == FourCC("chek") || event == FourCC("uchk"))
        P2PSetVoiceActivation(HostGetRadioButton(kMainWindow, FourCC("vAut")));
      break;
    default: break;
  }
}
