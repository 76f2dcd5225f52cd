// The flight plan window and the "$FP" line.
#pragma once

#include <cstdint>
#include <string>

#include "text/CTextString.h"

// The one flight plan of the run; each OK of the window overwrites it.
struct CFlightPlan {
  int32_t owner = 0;       // plug-in handle, owner of the aircraft window
  char flightRules = 'I';  // 'I', 'V' or 'S'
  CTextString aircraftType;
  int32_t trueAirspeed = 0;  // knots
  CTextString departure;
  int32_t departureTime = 0;        // HHMM as a number
  int32_t actualDepartureTime = 0;  // HHMM as a number
  CTextString cruiseAltitude;
  CTextString destination;
  int32_t enrouteHours = 0;
  int32_t enrouteMinutes = 0;
  int32_t fuelHours = 0;
  int32_t fuelMinutes = 0;
  CTextString alternate;
  CTextString remarks;
  CTextString route;
};
extern CFlightPlan g_flightPlan;

// The airports of the plan as last filed (its "$FP" queued); empty before.
struct FiledAirports {
  std::string departure, destination, alternate;
};
extern FiledAirports g_filedAirports;

void SetFlightPlanOwner(int32_t owner);
// Shows the chosen aircraft in the window.
void SetFlightPlanAircraft();
// Fills the form from the record and, where it is empty, from the host's
// flight plan and clock.
void FillFlightPlanWindow();
int32_t OnFlightPlanWindowEvent(uint32_t control, uint32_t event);
// Sends the record as one "$FP" line.
void SendFlightPlan();
