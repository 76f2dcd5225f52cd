// flyhost's airport database: ICAO code, position and elevation of each
// airport, from the airport data that scripts/setup fetches (a JSON list).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/HandedOutLists.h"
#include "hostapi/HostTable.h"

namespace flyhost {

struct Airport {
  std::string ident;
  SPosition position;  // arc-seconds, feet (the elevation)
};

class AirportDatabase {
 public:
  // Replaces the airports with those of the file; false (and why) when it
  // cannot be read, leaving no airports.
  bool Load(const std::string& path, std::string* error = nullptr);
  void Set(std::vector<Airport> airports);
  size_t Size() const;

  // The nearest airport and its distance in feet; false when there is none.
  bool Nearest(const SPosition& from, Airport* found, double* feet) const;
  // A list of nodes in the host's record layout, in database order; each
  // list is given back with FreeList (others are ignored).
  AirportNode* MakeList();
  void FreeList(AirportNode* list);
  size_t ListsOut() const;  // lists given out and not yet back

  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Airport> airports_;   // in file order
  std::vector<size_t> byLatitude_;  // indexes, sorted by latitude
  HandedOutLists<AirportNode> lists_;
};

}  // namespace flyhost
