// The own aircraft's radios and transponder: the state read from the host for
// the position report, COM 1 tracking and tuning to a controller.
#pragma once

#include <cstdint>

#include "hostapi/HostTable.h"
#include "text/CTextString.h"

struct CATC;

struct CFlyParameters {
  char transponderMode = 'S';  // 'S' off or standby, 'N' on, 'Y' on and replying
  float transponderCode = 0;
  float latitude = 0;    // degrees
  float longitude = 0;   // degrees, -180..180
  float altitude = 0;    // feet, less the altitude correction
  float groundSpeed = 0; // knots
  SPosition position{};  // as the host gave it: arc-seconds and feet
  uint8_t comTrackingArmed = 1;
  ObjectRef aircraft{};
  HostMessage transponderQuery{};  // reused for every transponder query
};
extern CFlyParameters g_flyParameters;

// The aircraft for which the transponder receiver was last looked up.
extern ObjectRef knownAircraft;
// The COM 1 frequency seen last, 118.0 at load.
extern float lastComFrequency;

// Transponder state 0..3: "Off", "Standby", "Mode A", "Mode C".
extern int transponderState;
const char* TransponderModeName(int state);

// Refreshes g_flyParameters from the host.
void UpdateFlyParameters();
// The transponder letter; shows a changed mode in the main window.
char ReadTransponder();
// Reads COM 1 and tunes when a listed controller's frequency was dialled;
// returns the reading rounded to two decimals.
float TrackComFrequency();
// Sets COM 1; the change it causes is not taken as a dialled one.
void SetComFrequency(float frequency);
// Tunes to a controller; setRadio also sets COM 1 to its frequency.
void TuneATC(const CATC* record, bool setRadio);
// The network's five-character text of the COM 1 frequency ("22800" for
// 122.800); runs the COM tracking first.
CTextString FrequencyText();
// Rounds half away from zero to the given number of decimals.
double RoundTo(double value, int decimals);
