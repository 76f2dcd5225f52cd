/*
 * Holds the airports read from a JSON file and answers which one is nearest to a position. Load
 * parses the file and passes the result to Set, which stores it together with an index sorted by
 * latitude that Nearest searches. One mutex guards both, so they change together. MakeList hands
 * out linked copies, which are registered in lists_ until FreeList takes them back.
 */
#include "host/Airports.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/HostApi.h"
#include "host/World.h"
#include "platform/RegularFile.h"

namespace flyhost {

namespace {
constexpr size_t kMaxFileBytes = 64L << 20;
}  // namespace

bool AirportDatabase::Load(const std::string& path, std::string* error) {
  // A failed load also drops the airports of an earlier one; the error text is optional.
  auto fail = [&](const std::string& why) {
    Set({});
    if (error) *error = why;
    return false;
  };
  std::string content, why;
  if (platform::ReadRegularFile(path, &content, &why, kMaxFileBytes) != platform::FileRead::kRead)
    return fail(why);
  // With exceptions turned off, malformed text yields a discarded value, tested below.
  nlohmann::json list = nlohmann::json::parse(content, nullptr, false);
  if (list.is_discarded() || !list.is_array()) return fail("not a JSON list of airports");

  std::vector<Airport> airports;
  for (const auto& entry : list) {
    // An unusable entry is skipped and does not fail the load.
    if (!entry.is_object()) continue;
    auto icao = entry.find("icao");
    auto lat = entry.find("latitude"), lon = entry.find("longitude");
    if (icao == entry.end() || !icao->is_string() || lat == entry.end() || !lat->is_number() ||
        lon == entry.end() || !lon->is_number())
      continue;
    std::string ident = icao->get<std::string>();
    // Entries without a code carry an empty text or "\N".
    if (ident.empty() || ident == "\\N") continue;
    double elevation = 0;
    auto alt = entry.find("altitude");
    if (alt != entry.end() && alt->is_number()) elevation = alt->get<double>();
    // Degrees become arc seconds: latitude 50.03 is stored as 180108.
    airports.push_back(
        Airport{ident, SPosition{lat->get<double>() * 3600, lon->get<double>() * 3600, elevation}});
  }
  Set(std::move(airports));
  return true;
}

void AirportDatabase::Set(std::vector<Airport> airports) {
  std::lock_guard lock(mutex_);
  airports_ = std::move(airports);
  // Holds indices into airports_, so it must be rebuilt whenever that vector changes.
  byLatitude_.resize(airports_.size());
  for (size_t i = 0; i < byLatitude_.size(); ++i) byLatitude_[i] = i;
  std::stable_sort(byLatitude_.begin(), byLatitude_.end(), [&](size_t a, size_t b) {
    return airports_[a].position.lat < airports_[b].position.lat;
  });
}

size_t AirportDatabase::Size() const {
  std::lock_guard lock(mutex_);
  return airports_.size();
}

// Walks outward in latitude from the position; an airport farther north or
// south than the best distance so far cannot be nearer.
bool AirportDatabase::Nearest(const SPosition& from, Airport* found, double* feet) const {
  std::lock_guard lock(mutex_);
  if (airports_.empty()) return false;
  auto start =
      std::lower_bound(byLatitude_.begin(), byLatitude_.end(), from.lat,
                       [&](size_t i, double lat) { return airports_[i].position.lat < lat; });
  // Larger than any real distance, so the first airport considered is taken.
  double best = 1e300;
  size_t bestIndex = 0;
  auto consider = [&](size_t i) {
    const Airport& a = airports_[i];
    double latFeet = std::abs(a.position.lat - from.lat) / 3600.0 * kFeetPerDegreeLat;
    // Strictly greater: an airport whose latitude gap equals best may still tie and win by file
    // order. False ends the walk in that direction, since latitudes beyond it differ even more.
    if (latFeet > best) return false;
    // Takes the altitude of from, which keeps the airport's elevation out of the distance.
    SPosition p{a.position.lat, a.position.lon, from.alt};
    double d = api::GetDistance(&from, &p);
    // Equal distances: the first in file order.
    if (d < best || (d == best && i < bestIndex)) {
      best = d;
      bestIndex = i;
    }
    return true;
  };
  for (auto it = start; it != byLatitude_.end() && consider(*it); ++it) {
  }
  // The walk south starts just below start and keeps the best found going north, so it often stops
  // early.
  for (auto it = start; it != byLatitude_.begin() && consider(*(it - 1)); --it) {
  }
  if (found) *found = airports_[bestIndex];
  if (feet) *feet = best;
  return true;
}

AirportNode* AirportDatabase::MakeList() {
  std::lock_guard lock(mutex_);
  // The record is packed: its next field is only reached as a member.
  AirportNode *head = nullptr, *last = nullptr;
  for (const Airport& a : airports_) {
    auto* node = new AirportNode{};
    // The node starts zeroed and the last byte is never written, so a longer code is cut but still
    // terminated.
    std::strncpy(node->ident, a.ident.c_str(), sizeof node->ident - 1);
    node->position = a.position;
    (last ? last->next : head) = node;
    last = node;
  }
  // With no airports, head is null and the caller gets a null list.
  lists_.Add(head);
  return head;
}

void AirportDatabase::FreeList(AirportNode* list) { lists_.Free(list); }

size_t AirportDatabase::ListsOut() const { return lists_.Count(); }

void AirportDatabase::Clear() {
  std::lock_guard lock(mutex_);
  airports_.clear();
  byLatitude_.clear();
  // Lists still out stay valid until given back.
}

}  // namespace flyhost
