// The user aircraft as read from the host each frame: what the own position
// report sends and the radio reads (host thread).
#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"

struct CFlyParameters {
  char transponderMode = 'S';  // 'S' off or standby, 'N' on, 'Y' on and replying
  float transponderCode = 0;
  float latitude = 0;     // degrees
  float longitude = 0;    // degrees, -180..180
  float altitude = 0;     // feet, less the altitude correction
  float groundSpeed = 0;  // knots
  SPosition position{};   // as the host gave it: arc-seconds and feet
  uint8_t comTrackingArmed = 1;
  ObjectRef aircraft{};
  HostMessage transponderQuery{};  // reused for every transponder query

  // Back to the values at load.
  void Reset();
};
extern CFlyParameters g_flyParameters;
