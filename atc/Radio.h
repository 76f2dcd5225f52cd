// The own aircraft's radios and transponder: the state read from the host for
// the position report, COM 1 tracking and tuning to a controller.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/HostTable.h"
#include "plugin/FlyParameters.h"
#include "text/CTextString.h"

struct CATC;

// Told when g_atcState.transponderState changed (set by the wiring; the main
// window shows the mode).
extern void (*g_onTransponderStateChanged)();
const char* TransponderModeName(int state);
// Told when TuneATC tuned to a controller on this frequency (set by the
// wiring; the main window shows it).
extern void (*g_onControllerTuned)(float frequency);

// Refreshes g_flyParameters from the host.
void UpdateFlyParameters();
// The transponder letter; announces a changed mode.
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
// Answers a "$CQ" "C?" query of sender with "$CR" and the COM 1 frequency.
void AnswerComQuery(const std::string& sender);
// Rounds half away from zero to the given number of decimals.
double RoundTo(double value, int decimals);
