#include "ui/FlightPlan.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "hostapi/HostCodes.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"
#include "text/Decimal.h"
#include "ui/AircraftWindow.h"
#include "ui/WireText.h"
#include "wire/Session.h"

CFlightPlan g_flightPlan;
FiledAirports g_filedAirports;

namespace {

// The host gives waypoint speeds in feet per second. HostCruise multiplies by this and cuts the
// fraction off: 400 ft/s gives 236.998 and is shown as 236 knots.
constexpr double kKnotsPerFeetPerSecond = 0.5924951;

std::string Number(long value) { return std::to_string(value); }

void SetText(uint32_t control, const char* text) {
  HostSetText(kFlightPlanWindow, control, text ? text : "");
}

std::string GetText(uint32_t control) {
  // Starts as an empty string, so a host call that writes nothing yields empty text. The size
  // passed on includes the terminator.
  char buffer[CPacket::kMaxText + 1] = "";
  HostGetText(kFlightPlanWindow, control, buffer, sizeof buffer);
  return buffer;
}

CTextString Upper(const std::string& text) {
  CTextString s(text.c_str());
  s.MakeUpper();
  return s;
}

// The getter is a parameter, so departure and destination share this code. The struct starts
// zeroed: if the getter leaves it alone, exists is not 1 and the result is empty.
std::string HostAirport(void (*get)(FlightPlanAirport*)) {
  FlightPlanAirport airport{};
  get(&airport);
  if (airport.exists != 1) return "";
  // Forces a terminator into the last byte, as the conversion to a string would otherwise run past
  // an array that is filled to the end.
  airport.ident[sizeof airport.ident - 1] = 0;
  return airport.ident;
}

// Altitude and speed of the host plan's second waypoint: false without one.
bool HostCruise(long* altitude, long* speedKnots) {
  FlightPlanWaypoint* plan = HostGetFlightPlan();
  // A plan of a single waypoint counts as having no cruise figures. The two outputs are then left
  // untouched.
  bool found = plan && plan->next;
  if (found) {
    *altitude = long(plan->next->altitude);
    *speedKnots = long(plan->next->speed * kKnotsPerFeetPerSecond);
  }
  // The list belongs to the caller and has to be freed on every path. Altitude and speed are
  // copied out before this, since the waypoints are gone afterwards.
  if (plan) HostFreeFlightPlan(plan);
  return found;
}

// The identifiers of the waypoints of kind 2 and 3, each followed by a blank.
std::string HostRoute() {
  FlightPlanWaypoint* plan = HostGetFlightPlan();
  std::string route;
  // Waypoints of other kinds leave ident null and add nothing. Kinds 2 "ABC", 1, 3 "DEF" give "ABC
  // DEF " with the trailing blank kept.
  for (FlightPlanWaypoint* w = plan; w; w = w->next) {
    const char* ident = nullptr;
    if (w->kind == 2) {
      w->ident2[sizeof w->ident2 - 1] = 0;
      ident = w->ident2;
    } else if (w->kind == 3) {
      w->ident3[sizeof w->ident3 - 1] = 0;
      ident = w->ident3;
    }
    if (ident) route += std::string(ident) + " ";
  }
  // route holds its own copies of the identifiers, so it stays valid after the list is freed.
  if (plan) HostFreeFlightPlan(plan);
  return route;
}

// Sets the actual time to the host's clock and the planned time ten minutes later. Unlike the
// airports and the route, both are replaced at each filling of the form, whatever the record held.
void FillTimes(CFlightPlan& fp) {
  SimTime t{};
  HostGetSimTime(&t);
  char actual[32], planned[32], hour[16];
  std::snprintf(actual, sizeof actual, "%02d%02d", t.hour, t.minute);
  fp.actualDepartureTime = DecimalInt32(actual);
  SetText(flightplanwin::kActualDeparture, actual);
  int minutes;
  // Carries into the next hour by hand: 13:52 gives hour 14 and minute 2, so "1402". At 23:55 the
  // hour wraps to "00", which gives "0005". 10:49 still fits and becomes "1059".
  if (t.minute + 10 > 59) {
    if (t.hour == 23)
      std::snprintf(hour, sizeof hour, "00");
    else
      std::snprintf(hour, sizeof hour, "%02d", t.hour + 1);
    minutes = t.minute - 50;
  } else {
    std::snprintf(hour, sizeof hour, "%02d", t.hour);
    minutes = t.minute + 10;
  }
  std::snprintf(planned, sizeof planned, "%s%02d", hour, minutes);
  fp.departureTime = DecimalInt32(planned);
  SetText(flightplanwin::kPlannedDeparture, planned);
}

// Altitude and speed count as a pair: the record's altitude is kept only if its speed is set as
// well. Otherwise the altitude comes from the host plan, or is emptied when that plan has no
// second waypoint.
void FillSpeedAndAltitude(CFlightPlan& fp) {
  std::string speed;
  if (fp.cruiseAltitude.Length() > 0 && fp.trueAirspeed != 0) {
    speed = Number(fp.trueAirspeed);
  } else {
    long altitude = 0, knots = 0;
    if (HostCruise(&altitude, &knots)) {
      fp.cruiseAltitude = Number(altitude).c_str();
      speed = Number(knots);
    } else {
      fp.cruiseAltitude = "";
      speed.clear();
    }
  }
  // A speed already in the record wins over the host's, even when the altitude was just taken from
  // the host. Only a zero speed is replaced by the figure found above.
  if (fp.trueAirspeed != 0)
    speed = Number(fp.trueAirspeed);
  else
    fp.trueAirspeed = DecimalInt32(speed.c_str());
  SetText(flightplanwin::kCruiseAltitude, fp.cruiseAltitude.Text());
  SetText(flightplanwin::kTrueAirspeed, speed.c_str());
}

// Copies the whole form into the record before sending, because SendFlightPlan looks at the record
// alone. Typed names, remarks and route are stored in upper case.
void OnOk() {
  CFlightPlan& fp = g_flightPlan;
  // With none of the three buttons set, the record keeps its earlier flight rules.
  if (HostGetRadioButton(kFlightPlanWindow, flightplanwin::kVFR))
    fp.flightRules = 'V';
  else if (HostGetRadioButton(kFlightPlanWindow, flightplanwin::kIFR))
    fp.flightRules = 'I';
  else if (HostGetRadioButton(kFlightPlanWindow, flightplanwin::kSVFR))
    fp.flightRules = 'S';
  // The type comes from the chosen model and not from the text in the form.
  fp.aircraftType = g_modelTable.model;
  fp.trueAirspeed = DecimalInt32(GetText(flightplanwin::kTrueAirspeed).c_str());
  fp.departure = Upper(GetText(flightplanwin::kDeparture));
  fp.departureTime = DecimalInt32(GetText(flightplanwin::kPlannedDeparture).c_str());
  fp.actualDepartureTime = DecimalInt32(GetText(flightplanwin::kActualDeparture).c_str());
  fp.cruiseAltitude = GetText(flightplanwin::kCruiseAltitude).c_str();
  fp.destination = Upper(GetText(flightplanwin::kDestination));
  fp.enrouteHours = DecimalInt32(GetText(flightplanwin::kEnrouteHours).c_str());
  fp.enrouteMinutes = DecimalInt32(GetText(flightplanwin::kEnrouteMinutes).c_str());
  fp.fuelHours = DecimalInt32(GetText(flightplanwin::kFuelHours).c_str());
  fp.fuelMinutes = DecimalInt32(GetText(flightplanwin::kFuelMinutes).c_str());
  fp.alternate = Upper(GetText(flightplanwin::kAlternate));
  fp.remarks = Upper(GetText(flightplanwin::kRemarks));
  fp.route = Upper(GetText(flightplanwin::kRoute));
  SendFlightPlan();
  // Closes the window even if nothing was sent. The record keeps the entries, so they show again
  // at the next opening and can be sent from the menu.
  HostCloseWindow(kFlightPlanWindow);
}

}  // namespace

void SetFlightPlanOwner(int32_t owner) { g_flightPlan.owner = owner; }

// Changes only the texts in the window. The record takes over the model when OK is pressed.
void SetFlightPlanAircraft() {
  SetText(flightplanwin::kAircraftType, g_modelTable.description);
  SetText(flightplanwin::kAircraftModel, g_modelTable.model);
}

void FillFlightPlanWindow() {
  CFlightPlan& fp = g_flightPlan;
  SetText(flightplanwin::kCallsign, g_identity.callsign);
  SetText(flightplanwin::kFirstName, g_identity.firstName);
  SetText(flightplanwin::kLastName, g_identity.lastName);
  SetText(flightplanwin::kHomeBase, g_identity.homeBase);
  switch (fp.flightRules) {
    case 'V': HostSetRadioButton(kFlightPlanWindow, flightplanwin::kVFR, 1); break;
    case 'I': HostSetRadioButton(kFlightPlanWindow, flightplanwin::kIFR, 1); break;
    case 'S': HostSetRadioButton(kFlightPlanWindow, flightplanwin::kSVFR, 1); break;
    default: break;
  }

  // The host is asked only while the field is empty, so earlier entries survive a reopening. The
  // answer goes into the record at once and stays there even if the form is cancelled.
  if (fp.departure.Length() == 0) fp.departure = HostAirport(HostGetDepartureAirport).c_str();
  SetText(flightplanwin::kDeparture, fp.departure.Text());
  FillTimes(fp);
  FillSpeedAndAltitude(fp);
  if (fp.destination.Length() == 0) fp.destination = HostAirport(HostGetDestinationAirport).c_str();
  SetText(flightplanwin::kDestination, fp.destination.Text());
  SetText(flightplanwin::kEnrouteHours, Number(fp.enrouteHours).c_str());
  SetText(flightplanwin::kEnrouteMinutes, Number(fp.enrouteMinutes).c_str());
  SetText(flightplanwin::kFuelMinutes, Number(fp.fuelMinutes).c_str());
  SetText(flightplanwin::kFuelHours, Number(fp.fuelHours).c_str());
  SetText(flightplanwin::kAlternate, fp.alternate.Text());
  SetText(flightplanwin::kRemarks, fp.remarks.Text());
  if (fp.route.Length() == 0) fp.route = HostRoute().c_str();
  SetText(flightplanwin::kRoute, fp.route.Text());
  SetFlightPlanAircraft();
}

// Only action events do something here, and the result is 0 in each case.
int32_t OnFlightPlanWindowEvent(uint32_t control, uint32_t event) {
  if (event != kEventAction) return 0;
  switch (control) {
    case flightplanwin::kChooseAircraft:
      // An aircraft window that is already open gets its list filled again instead of being opened
      // twice.
      if (!HostIsWindowOpen(kAircraftWindow))
        OpenAircraftWindow(g_flightPlan.owner);
      else
        FillAircraftList();
      break;
    case flightplanwin::kSend: OnOk(); break;
    case flightplanwin::kCancel: HostCloseWindow(kFlightPlanWindow); break;
    default: break;
  }
  return 0;
}

void SendFlightPlan() {
  const CFlightPlan& fp = g_flightPlan;
  wire::FlightPlan plan;
  plan.callsign = g_identity.callsign;
  plan.rules = fp.flightRules;
  plan.aircraftType = fp.aircraftType.Text();
  plan.trueAirspeed = fp.trueAirspeed;
  plan.departure = fp.departure.Text();
  plan.departureTime = fp.departureTime;
  plan.actualDepartureTime = fp.actualDepartureTime;
  plan.cruiseAltitude = fp.cruiseAltitude.Text();
  plan.destination = fp.destination.Text();
  plan.enrouteHours = fp.enrouteHours;
  plan.enrouteMinutes = fp.enrouteMinutes;
  plan.fuelHours = fp.fuelHours;
  plan.fuelMinutes = fp.fuelMinutes;
  plan.alternate = fp.alternate.Text();
  plan.remarks = fp.remarks.Text();
  plan.route = fp.route.Text();
  if (QueueIfConnected(NewPacket(plan).release())) {
    g_filedAirports = {PlanField(fp.departure.Text()), PlanField(fp.destination.Text()),
                       PlanField(fp.alternate.Text())};
    ShowMessage("Flight Plan Sent");
  } else {
    ShowMessage("You must be connected first");
  }
}
