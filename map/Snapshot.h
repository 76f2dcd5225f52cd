// What the live map shows, taken on the host thread as one immutable value:
// the server thread only ever reads a finished snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/History.h"

struct MapAircraft {
  char callsign[36] = "";
  char aircraftType[8] = "";
  char model[40] = "";
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees, -180..180
  double heading = 0;    // degrees, 0..360
  double altitude = 0;   // feet
  double speed = 0;      // knots over the ground
};

struct MapController {
  char callsign[64] = "";
  float frequency = 0;  // MHz
  int32_t visualRange = 0;
  bool hasPosition = false;
  double latitude = 0;
  double longitude = 0;
};

struct MapSnapshot {
  bool ownKnown = false;  // the user aircraft is in the world
  MapAircraft own;
  float com1 = 0;  // MHz
  int32_t transponderCode = 0;
  std::string transponderMode;  // "Off", "Standby", "Mode A", "Mode C"
  std::vector<MapAircraft> pilots;
  std::vector<MapAircraft> peers;
  std::vector<MapController> controllers;
  std::string connection;  // "offline", "connected", "lost"
  std::string server;
  std::string metar;
  int32_t trafficRange = 0;  // NM: traffic farther away is not shown
  bool planFiled = false;
  std::string departure, destination, alternate;  // of the plan as filed
  std::vector<HistoryLine> history;               // oldest first
  uint64_t historyShown = 0;                      // lines shown so far; grows with each line
};

// Equal snapshots show the same picture: nothing to publish.
bool SameContent(const MapSnapshot& a, const MapSnapshot& b);

// The state of the plug-in now (host thread). Reuses the vectors of into.
void TakeSnapshot(MapSnapshot& into);

// A snapshot kept up to date (host thread) as TakeSnapshot would take it,
// but the network pilots only from the records their handlers changed or
// that came since the last refresh: the whole list is read only when records
// went.
// The rest (own aircraft, peers, controllers, history) is read anew.
class CSnapshotKeeper {
 public:
  // True when the snapshot now shows something it did not before; the
  // first one, and the first after Reset, reads everything and is news.
  bool Refresh();
  void Reset() { whole_ = true; }
  const MapSnapshot& Current() const { return now_; }

 private:
  MapSnapshot now_, spare_;  // spare_: the last one, its vectors reused
  bool whole_ = true;
  uint32_t layout_ = 0;  // of the list when it was read whole
  // By place in the list: the pilot's index in now_.pilots, -1 for a peer.
  std::vector<int32_t> slots_;
  std::vector<int32_t> peers_;  // the places of the peers, in order
};

// The snapshot as the page reads it (any thread); serial counts the
// published snapshots.
std::string SnapshotJson(const MapSnapshot& snapshot, uint64_t serial);

// Text as a JSON string literal, quotes included; bytes that are not UTF-8
// become U+FFFD, and <, > and & are escaped too.
std::string JsonString(const std::string& text);
