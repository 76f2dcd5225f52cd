// The aircraft window: shows the model table of traffic/ and takes the own
// aircraft choice from it.
#pragma once

#include <cstdint>

#include "traffic/ModelTable.h"

// Opens the aircraft window and fills its list.
void OpenAircraftWindow(int32_t owner);
void FillAircraftList();
int32_t OnAircraftWindowEvent(uint32_t control, uint32_t event);
void ChooseAircraft();
