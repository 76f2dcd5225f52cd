#include "ui/FlightPlan.h"

static int32_t s_owner = 0;

void SetFlightPlanOwner(int32_t owner) { s_owner = owner; }
void SetFlightPlanAircraft() {}
void FillFlightPlanWindow() {}
int32_t OnFlightPlanWindowEvent(uint32_t, uint32_t) { return 0; }
void SendFlightPlan() {}
