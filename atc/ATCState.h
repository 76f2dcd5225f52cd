// The state of ATC and radio that lives as long as the plug-in: one object,
// touched on the host thread only.
#pragma once

#include <string>

#include "hostapi/HostTable.h"

struct CATCState {
  // The aircraft for which the transponder receiver was last looked up.
  ObjectRef knownAircraft{};
  // The COM 1 frequency seen last.
  float lastComFrequency = 118.0f;
  // Transponder state 0..3: "Off", "Standby", "Mode A", "Mode C".
  int transponderState = 0;
  // True until the UNICOM pseudo-controller has been created; it is created
  // once per load, by the first "%" line.
  bool unicomPending = true;
  // The server part of the last TeamSpeak address tried; empty after a
  // failed connect. At most kMaxTeamSpeakServer characters.
  std::string lastTeamSpeakServer;

  // Back to the values at load.
  void Reset();
};
extern CATCState g_atcState;
