// The session's own lines: the "#AP" login and the "$FP" flight plan.
#pragma once

#include <cstdint>
#include <string_view>

#include "wire/Line.h"

namespace wire {

// "#AP": callsign:SERVER:user:password:1:9:3:name (the password a secret
// field, never shown).
struct Login {
  static constexpr const char* kPrefix = "#AP";
  std::string_view callsign, user, password;
  std::string_view name;  // first and last name and home base
};
void Write(const Login& login, LineOut& line);

// "$FP": callsign:SERVER:rules:type:speed:departure:time:actual time:
// altitude:destination:hours:minutes:fuel hours:fuel minutes:alternate:
// remarks:route. A ':' in a text would end its field there: it is sent as
// a blank.
struct FlightPlan {
  static constexpr const char* kPrefix = "$FP";
  std::string_view callsign;
  char rules = 'I';
  std::string_view aircraftType;
  int32_t trueAirspeed = 0;
  std::string_view departure;
  int32_t departureTime = 0, actualDepartureTime = 0;
  std::string_view cruiseAltitude, destination;
  int32_t enrouteHours = 0, enrouteMinutes = 0, fuelHours = 0, fuelMinutes = 0;
  std::string_view alternate, remarks, route;
};
void Write(const FlightPlan& plan, LineOut& line);

}  // namespace wire
