#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"
#include "wire/Positions.h"

class CPilot;

// "@" lines: other pilots' positions.
void handleAT(const wire::PilotPositionView& report);
// "#DP" lines: a pilot logged off; its aircraft goes at once.
void handleDP(const wire::PilotLogOffView& line);

// A new network pilot with the default model at its first position; null
// when it cannot be allocated.
CPilot* CreateNetworkPilot(const char* callsign, const SPosition& position, uint32_t pitch,
                           uint32_t bank, uint32_t heading);

// The orientation (pitch, heading, bank in radians) of the three 10-bit
// attitude fields of a report.
SVector AttitudeOrientation(uint32_t pitch, uint32_t bank, uint32_t heading);
