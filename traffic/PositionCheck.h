// Whether a position from outside (a peer's message, a server's "@" line)
// is a place on the earth in the host's units, fit to put an aircraft at.
#pragma once

#include "hostapi/HostTable.h"

// Finite numbers; latitude within ±90°, longitude from -180° up to 360°
// (the host gives 0 to 360°, the network -180 to 180°), altitude from
// -2000 to 200000 ft. Latitude and longitude in arc-seconds.
bool PlausibleHostPosition(const SPosition& position);
