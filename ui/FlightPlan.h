// The flight plan window and the "$FP" line.
#pragma once

#include <cstdint>

void SetFlightPlanOwner(int32_t owner);
void SetFlightPlanAircraft();
void FillFlightPlanWindow();
int32_t OnFlightPlanWindowEvent(uint32_t control, uint32_t event);
void SendFlightPlan();
