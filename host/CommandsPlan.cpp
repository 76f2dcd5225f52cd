// The console's sim clock and flight plan commands.
#include <cstdio>
#include <sstream>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Host.h"

namespace flyhost {

namespace {
// An airport or waypoint identifier: no blanks, short enough for its field.
bool GoodIdent(const std::string& text) {
  // An identifier may have at most 39 characters.
  return !text.empty() && text.size() < 40 && text.find_first_of(" \t\r\n") == std::string::npos;
}
}  // namespace

// Without an argument prints the sim time, with HH:MM sets it.
CommandRunner::Result CommandRunner::Clock(const Args& a) {
  const std::string usage = UsageOf("clock");
  if (a.size() == 1) {
    SimTime t = Host::Get().world.Clock();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    Print(std::string("sim time ") + text);
    return Ok();
  }
  int hour = -1, minute = -1;
  char end = 0;
  // The extra %c catches anything after the minutes: 12:30 converts two items and passes, 12:30x
  // converts three and gets the usage text.
  if (a.size() != 2 || std::sscanf(a[1].text.c_str(), "%d:%d%c", &hour, &minute, &end) != 2 ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return Fail(usage);
  Host::Get().world.SetClock(hour, minute);
  return Ok();
}

// Shows the plan when called alone, otherwise changes one part of it. Each form is recognised by
// its word and its exact number of tokens; whatever matches none falls through to the usage text.
CommandRunner::Result CommandRunner::Plan(const Args& a) {
  const std::string usage = UsageOf("plan");
  FlightPlanStore& plan = Host::Get().flightPlan;
  if (a.size() == 1) {
    std::ostringstream out;
    out << "departure " << Quote(plan.Departure()) << " destination " << Quote(plan.Destination());
    for (const PlanWaypoint& w : plan.Waypoints())
      out << "\n  kind " << w.kind << ' ' << w.ident << " alt " << w.altitudeFeet << " speed "
          << w.speedKnots;
    // The whole plan goes out in one Print, so no output event can come between its lines.
    Print(out.str());
    return Ok();
  }
  const std::string& what = a[1].text;
  if (what == "clear" && a.size() == 2) {
    plan.Clear();
    return Ok();
  }
  if ((what == "departure" || what == "destination") && a.size() == 3) {
    if (!GoodIdent(a[2].text)) return Fail("plan: bad airport identifier " + Quote(a[2].text));
    if (what == "departure")
      plan.SetDeparture(a[2].text);
    else
      plan.SetDestination(a[2].text);
    return Ok();
  }
  // The six tokens are plan, waypoint, kind, identifier, altitude and speed.
  if (what == "waypoint" && a.size() == 6) {
    long kind;
    double alt, speed;
    // A negative altitude is allowed, a negative speed is not. Everything is checked before
    // AddWaypoint, so a bad line leaves the plan alone.
    if (!ParseInt(a[2].text, &kind) || !ParseDouble(a[4].text, &alt) ||
        !ParseDouble(a[5].text, &speed) || speed < 0)
      return Fail(usage);
    if (!GoodIdent(a[3].text)) return Fail("plan: bad waypoint identifier " + Quote(a[3].text));
    plan.AddWaypoint(PlanWaypoint{int(kind), a[3].text, alt, speed});
    return Ok();
  }
  return Fail(usage);
}

}  // namespace flyhost
