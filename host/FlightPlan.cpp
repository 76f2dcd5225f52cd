/*
 * Holds a departure, a destination and waypoints behind one mutex and turns them into the
 * plug-in's record layouts on request. The getters and MakeList copy what they read, so later
 * edits or a Clear do not touch what was already given out. MakeList enters each list in lists_,
 * where Free looks it up before deleting.
 */
#include "host/FlightPlan.h"

#include <cstdio>
#include <cstring>

namespace flyhost {

namespace {
constexpr double kFeetPerSecondPerKnot = 1.6877778;
}

void FlightPlanStore::SetDeparture(const std::string& ident) {
  std::lock_guard lock(mutex_);
  departure_ = ident;
}

void FlightPlanStore::SetDestination(const std::string& ident) {
  std::lock_guard lock(mutex_);
  destination_ = ident;
}

void FlightPlanStore::AddWaypoint(const PlanWaypoint& waypoint) {
  std::lock_guard lock(mutex_);
  waypoints_.push_back(waypoint);
}

void FlightPlanStore::Clear() {
  std::lock_guard lock(mutex_);
  departure_.clear();
  destination_.clear();
  waypoints_.clear();
}

std::string FlightPlanStore::Departure() const {
  std::lock_guard lock(mutex_);
  return departure_;
}

std::string FlightPlanStore::Destination() const {
  std::lock_guard lock(mutex_);
  return destination_;
}

std::vector<PlanWaypoint> FlightPlanStore::Waypoints() const {
  std::lock_guard lock(mutex_);
  return waypoints_;
}

FlightPlanWaypoint* FlightPlanStore::MakeList() const {
  std::lock_guard lock(mutex_);
  // The record is packed: its next pointer is set directly, never through
  // its (misaligned) address.
  FlightPlanWaypoint *head = nullptr, *last = nullptr;
  for (const PlanWaypoint& w : waypoints_) {
    auto* record = new FlightPlanWaypoint{};
    record->kind = w.kind;
    // The record takes feet per second: 100 knots become about 168.8.
    record->speed = float(w.speedKnots * kFeetPerSecondPerKnot);
    record->altitude = float(w.altitudeFeet);
    // Kind 3 has its own identifier field; snprintf cuts an identifier that is too long and still
    // ends it with a zero.
    if (w.kind == 3)
      std::snprintf(record->ident3, sizeof record->ident3, "%s", w.ident.c_str());
    else
      std::snprintf(record->ident2, sizeof record->ident2, "%s", w.ident.c_str());
    if (last)
      last->next = record;
    else
      head = record;
    last = record;
  }
  // An empty plan leaves head null, which Add skips.
  lists_.Add(head);
  return head;
}

void FlightPlanStore::Free(FlightPlanWaypoint* list) { lists_.Free(list); }

size_t FlightPlanStore::ListsOut() const { return lists_.Count(); }

void FlightPlanStore::FillAirport(const std::string& ident, FlightPlanAirport* out) {
  // Cleared first, so without an identifier exists stays 0.
  std::memset(out, 0, sizeof *out);
  if (ident.empty()) return;
  out->exists = 1;
  std::snprintf(out->ident, sizeof out->ident, "%s", ident.c_str());
}

}  // namespace flyhost
