// flyhost's own flight plan: departure and destination airports and the
// waypoints, set from the console, handed to the plug-in in the host's
// record layouts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/HandedOutLists.h"
#include "hostapi/HostTable.h"

namespace flyhost {

struct PlanWaypoint {
  int kind = 2;  // 2 and 3 carry the identifier into the plug-in's route
  std::string ident;
  double altitudeFeet = 0;
  double speedKnots = 0;
};

class FlightPlanStore {
 public:
  void SetDeparture(const std::string& ident);  // empty: none
  void SetDestination(const std::string& ident);
  void AddWaypoint(const PlanWaypoint& waypoint);
  void Clear();

  std::string Departure() const;
  std::string Destination() const;
  std::vector<PlanWaypoint> Waypoints() const;

  // The waypoint list as the host hands it out (null when there are none);
  // each list is released once through Free, pointers it did not give out
  // are ignored.
  FlightPlanWaypoint* MakeList() const;
  void Free(FlightPlanWaypoint* list);
  size_t ListsOut() const;  // handed out and not yet freed
  static void FillAirport(const std::string& ident, FlightPlanAirport* out);

 private:
  mutable std::mutex mutex_;
  std::string departure_, destination_;
  std::vector<PlanWaypoint> waypoints_;
  mutable HandedOutLists<FlightPlanWaypoint> lists_;
};

}  // namespace flyhost
