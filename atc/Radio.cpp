#include "atc/Radio.h"

int transponderState = 0;

const char* TransponderModeName(int state) {
  static const char* const kNames[] = {"Off", "Standby", "Mode A", "Mode C"};
  return state >= 0 && state < 4 ? kNames[state] : kNames[0];
}

void UpdateFlyParameters() {}
float TrackComFrequency() { return 0; }
