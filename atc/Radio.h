// The own aircraft's radios and transponder.
#pragma once

// Transponder state 0..3: "Off", "Standby", "Mode A", "Mode C".
extern int transponderState;
const char* TransponderModeName(int state);

void UpdateFlyParameters();
float TrackComFrequency();
