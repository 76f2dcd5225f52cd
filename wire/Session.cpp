#include "wire/Session.h"

#include <string>

namespace wire {

namespace {

void TextField(LineOut& line, std::string_view text) {
  std::string field(text);
  for (char& c : field)
    if (c == ':') c = ' ';
  line.Field(field);
}

void NumberField(LineOut& line, int32_t value) { line.Field(std::to_string(value)); }

}  // namespace

void Write(const Login& login, LineOut& line) {
  line.Field(login.callsign);
  line.Field("SERVER");
  line.Field(login.user);
  line.SecretField(login.password);
  line.Field("1");
  line.Field("9");
  line.Field("3");
  line.Field(login.name);
}

void Write(const FlightPlan& plan, LineOut& line) {
  const char rules[2] = {plan.rules, 0};
  TextField(line, plan.callsign);
  line.Field("SERVER");
  TextField(line, rules);
  TextField(line, plan.aircraftType);
  NumberField(line, plan.trueAirspeed);
  TextField(line, plan.departure);
  NumberField(line, plan.departureTime);
  NumberField(line, plan.actualDepartureTime);
  TextField(line, plan.cruiseAltitude);
  TextField(line, plan.destination);
  NumberField(line, plan.enrouteHours);
  NumberField(line, plan.enrouteMinutes);
  NumberField(line, plan.fuelHours);
  NumberField(line, plan.fuelMinutes);
  TextField(line, plan.alternate);
  TextField(line, plan.remarks);
  TextField(line, plan.route);
}

}  // namespace wire
