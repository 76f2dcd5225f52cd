#include "ui/FlightPlan.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"
#include "ui/AircraftWindow.h"
#include "ui/WireText.h"

CFlightPlan g_flightPlan;

namespace {

constexpr double kKnotsPerFeetPerSecond = 0.5924951;

// Standard decimal conversion, kept within 32 bits.
int32_t ToInt32(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

std::string Number(long value) { return std::to_string(value); }

void SetText(const char (&control)[5], const char* text) {
  HostSetText(kFlightPlanWindow, FourCC(control), text ? text : "");
}

std::string GetText(const char (&control)[5]) {
  char buffer[CPacket::kMaxText + 1] = "";
  HostGetText(kFlightPlanWindow, FourCC(control), buffer, sizeof buffer);
  return buffer;
}

CTextString Upper(const std::string& text) {
  CTextString s(text.c_str());
  s.MakeUpper();
  return s;
}

std::string HostAirport(void (*get)(FlightPlanAirport*)) {
  FlightPlanAirport airport{};
  get(&airport);
  if (airport.exists != 1) return "";
  airport.ident[sizeof airport.ident - 1] = 0;
  return airport.ident;
}

// Altitude and speed of the host plan's second waypoint: false without one.
bool HostCruise(long* altitude, long* speedKnots) {
  FlightPlanWaypoint* plan = HostGetFlightPlan();
  bool found = plan && plan->next;
  if (found) {
    *altitude = long(plan->next->altitude);
    *speedKnots = long(plan->next->speed * kKnotsPerFeetPerSecond);
  }
  if (plan) HostFreeFlightPlan(plan);
  return found;
}

// The identifiers of the waypoints of kind 2 and 3, each followed by a blank.
std::string HostRoute() {
  FlightPlanWaypoint* plan = HostGetFlightPlan();
  std::string route;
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
  if (plan) HostFreeFlightPlan(plan);
  return route;
}

void FillTimes(CFlightPlan& fp) {
  SimTime t{};
  HostGetSimTime(&t);
  char actual[32], planned[32], hour[16];
  std::snprintf(actual, sizeof actual, "%02d%02d", t.hour, t.minute);
  fp.actualDepartureTime = ToInt32(actual);
  SetText("actT", actual);
  int minutes;
  if (t.minute + 10 > 59) {
    if (t.hour == 23) std::snprintf(hour, sizeof hour, "00");
    else std::snprintf(hour, sizeof hour, "%02d", t.hour + 1);
    minutes = t.minute - 50;
  } else {
    std::snprintf(hour, sizeof hour, "%02d", t.hour);
    minutes = t.minute + 10;
  }
  std::snprintf(planned, sizeof planned, "%s%02d", hour, minutes);
  fp.departureTime = ToInt32(planned);
  SetText("estT", planned);
}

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
  if (fp.trueAirspeed != 0) speed = Number(fp.trueAirspeed);
  else fp.trueAirspeed = ToInt32(speed.c_str());
  SetText("crzA", fp.cruiseAltitude.Text());
  SetText("_tas", speed.c_str());
}

void OnOk() {
  CFlightPlan& fp = g_flightPlan;
  if (HostGetRadioButton(kFlightPlanWindow, FourCC("vfrB"))) fp.flightRules = 'V';
  else if (HostGetRadioButton(kFlightPlanWindow, FourCC("ifrB"))) fp.flightRules = 'I';
  else if (HostGetRadioButton(kFlightPlanWindow, FourCC("svfB"))) fp.flightRules = 'S';
  fp.aircraftType = g_modelTable.model;
  fp.trueAirspeed = ToInt32(GetText("_tas").c_str());
  fp.departure = Upper(GetText("depP"));
  fp.departureTime = ToInt32(GetText("estT").c_str());
  fp.actualDepartureTime = ToInt32(GetText("actT").c_str());
  fp.cruiseAltitude = GetText("crzA").c_str();
  fp.destination = Upper(GetText("dest"));
  fp.enrouteHours = ToInt32(GetText("enrH").c_str());
  fp.enrouteMinutes = ToInt32(GetText("enrM").c_str());
  fp.fuelHours = ToInt32(GetText("fueH").c_str());
  fp.fuelMinutes = ToInt32(GetText("fueM").c_str());
  fp.alternate = Upper(GetText("altA"));
  fp.remarks = Upper(GetText("rmrk"));
  fp.route = Upper(GetText("fplA"));
  SendFlightPlan();
  HostCloseWindow(kFlightPlanWindow);
}

}  // namespace

void SetFlightPlanOwner(int32_t owner) { g_flightPlan.owner = owner; }

void SetFlightPlanAircraft() {
  SetText("type", g_modelTable.description);
  SetText("acID", g_modelTable.model);
}

void FillFlightPlanWindow() {
  CFlightPlan& fp = g_flightPlan;
  SetText("idnt", g_identity.callsign);
  SetText("frNm", g_identity.firstName);
  SetText("lsNm", g_identity.lastName);
  SetText("hmBs", g_identity.homeBase);
  switch (fp.flightRules) {
    case 'V': HostSetRadioButton(kFlightPlanWindow, FourCC("vfrB"), 1); break;
    case 'I': HostSetRadioButton(kFlightPlanWindow, FourCC("ifrB"), 1); break;
    case 'S': HostSetRadioButton(kFlightPlanWindow, FourCC("svfB"), 1); break;
    default: break;
  }

  if (fp.departure.Length() == 0) fp.departure = HostAirport(HostGetDepartureAirport).c_str();
  SetText("depP", fp.departure.Text());
  FillTimes(fp);
  FillSpeedAndAltitude(fp);
  if (fp.destination.Length() == 0)
    fp.destination = HostAirport(HostGetDestinationAirport).c_str();
  SetText("dest", fp.destination.Text());
  SetText("enrH", Number(fp.enrouteHours).c_str());
  SetText("enrM", Number(fp.enrouteMinutes).c_str());
  SetText("fueM", Number(fp.fuelMinutes).c_str());
  SetText("fueH", Number(fp.fuelHours).c_str());
  SetText("altA", fp.alternate.Text());
  SetText("rmrk", fp.remarks.Text());
  if (fp.route.Length() == 0) fp.route = HostRoute().c_str();
  SetText("fplA", fp.route.Text());
  SetFlightPlanAircraft();
}

int32_t OnFlightPlanWindowEvent(uint32_t control, uint32_t event) {
  if (event != FourCC("actn")) return 0;
  switch (control) {
    case FourCC("acBn"):
      if (!HostIsWindowOpen(kAircraftWindow)) OpenAircraftWindow(g_flightPlan.owner);
      else FillAircraftList();
      break;
    case FourCC("okBn"): OnOk(); break;
    case FourCC("cnBn"): HostCloseWindow(kFlightPlanWindow); break;
    default: break;
  }
  return 0;
}

void SendFlightPlan() {
  const CFlightPlan& fp = g_flightPlan;
  CPacket* packet = new (std::nothrow) CPacket("$FP");
  if (!packet) {
    ShowFatalMemoryError();
    return;
  }
  auto text = [&](const CTextString& s) { packet->AppendField(PlanField(s.Text()).c_str()); };
  auto number = [&](int32_t v) { packet->AppendField(Number(v).c_str()); };
  const char rules[2] = {fp.flightRules, 0};
  packet->AppendField(PlanField(g_identity.callsign).c_str());
  packet->AppendField("SERVER");
  packet->AppendField(PlanField(rules).c_str());
  text(fp.aircraftType);
  number(fp.trueAirspeed);
  text(fp.departure);
  number(fp.departureTime);
  number(fp.actualDepartureTime);
  text(fp.cruiseAltitude);
  text(fp.destination);
  number(fp.enrouteHours);
  number(fp.enrouteMinutes);
  number(fp.fuelHours);
  number(fp.fuelMinutes);
  text(fp.alternate);
  text(fp.remarks);
  text(fp.route);
  if (QueueIfConnected(packet)) ShowMessage("Flight Plan Sent");
  else ShowMessage("You must be connected first");
}
