#include "map/Snapshot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "atc/ATC.h"
#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "text/FixedText.h"
#include "traffic/PilotList.h"
#include "ui/FlightPlan.h"
#include "weather/WeatherState.h"

namespace {

constexpr double kArcSecondsPerDegree = 3600.0;
constexpr double kFeetPerSecondToKnots = 0.5924951;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kRadioCom1 = 1;
constexpr int32_t kRadioTransponder = 8;

double Longitude(double arcSeconds) {
  // The input may run past half a circle: 1260000 / 3600 = 350 degrees becomes -10, while exactly
  // 180 stays 180.
  double degrees = arcSeconds / kArcSecondsPerDegree;
  return degrees > 180 ? degrees - 360 : degrees;
}

double HeadingDegrees(double radians) {
  // fmod keeps the sign of its first argument, so a negative angle needs a full turn added: -pi/2
  // gives -90, then 270.
  double degrees = std::fmod(radians * kDegreesPerRadian, 360.0);
  return degrees < 0 ? degrees + 360 : degrees;
}

void Place(MapAircraft& a, const SPosition& position, const SVector& orientation,
           double feetPerSecond) {
  a.latitude = position.lat / kArcSecondsPerDegree;
  a.longitude = Longitude(position.lon);
  a.altitude = position.alt;
  a.heading = HeadingDegrees(orientation.y);
  // A negative speed counts as standing still. 100 feet per second become 59.24951 knots, which
  // AppendAircraft writes as 59.
  a.speed = feetPerSecond < 0 ? 0 : feetPerSecond * kFeetPerSecondToKnots;
}

// Where the host has the object now: a peer's own messages move it there.
void PlaceObject(MapAircraft& a, const ObjectRef& ref) {
  SPosition position{};
  SVector orientation{};
  SpeedRecord speed{};
  HostGetObjectPosition(&ref, &position);
  HostGetObjectOrientation(&ref, &orientation);
  HostGetObjectSpeed(&ref, &speed);
  Place(a, position, orientation, speed.speed);
}

void TakeOwn(MapSnapshot& s) {
  // While the user aircraft is not ready, own, com1 and the transponder fields keep whatever they
  // held before; SnapshotJson checks ownKnown and writes null for the aircraft.
  s.ownKnown = HostUserAircraftReady() != 0;
  if (!s.ownKnown) return;
  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  CopyField(s.own.callsign, g_identity.callsign);
  PlaceObject(s.own, aircraft);
  s.com1 = HostGetRadioValue(&aircraft, kRadioCom1, 1, 0);
  s.transponderCode = int32_t(HostGetRadioValue(&aircraft, kRadioTransponder, 1, 0));
  s.transponderMode = TransponderModeName(g_atcState.transponderState);
}

void TakeAircraft(MapAircraft& a, const CPilot& pilot) {
  CopyField(a.callsign, pilot.callsign);
  CopyField(a.aircraftType, pilot.aircraftType);
  CopyField(a.model, pilot.model);
  if (pilot.IsPeer() && pilot.HasAircraft())
    PlaceObject(a, pilot.ref);
  else
    Place(a, pilot.position, pilot.orientation, double(pilot.speed));
}

// With places: where each record went, its index in pilots or peers.
void TakeTraffic(MapSnapshot& s, std::vector<int32_t>* places = nullptr) {
  s.pilots.clear();
  s.peers.clear();
  platform::Lock lock(g_pilotList.Lock());
  const int32_t count = g_pilotList.Count();
  s.pilots.reserve(size_t(count));
  if (places) places->clear();
  for (int32_t i = 0; i < count; ++i) {
    const CPilot* pilot = g_pilotList.At(i);
    if (!pilot) break;
    std::vector<MapAircraft>& into = pilot->IsPeer() ? s.peers : s.pilots;
    if (places) places->push_back(int32_t(into.size()));
    TakeAircraft(into.emplace_back(), *pilot);
  }
}

void TakeControllers(MapSnapshot& s) {
  // resize keeps the old elements, so the loop has to overwrite every field of MapController; one
  // left out would show a value from an earlier take. The second resize cuts the tail when a null
  // ends the walk early.
  s.controllers.resize(size_t(g_atcList.Count()));
  size_t n = 0;
  for (int32_t i = 0; i < g_atcList.Count(); ++i) {
    const CATC* atc = g_atcList.At(i);
    if (!atc) break;
    MapController& c = s.controllers[n++];
    CopyField(c.callsign, atc->callsign);
    c.frequency = atc->frequency;
    c.visualRange = atc->visualRange;
    c.hasPosition = atc->hasPosition;
    c.latitude = atc->latitude;
    c.longitude = atc->longitude;
  }
  s.controllers.resize(n);
}

const char* ConnectionState() {
  // A lost connection still exists, and a pending one exists without being connected, so both get
  // past the first two tests and ConnectionLost tells them apart.
  if (IsConnected()) return "connected";
  if (!ConnectionExists()) return "offline";
  return ConnectionLost() ? "lost" : "connecting";
}

// What is not traffic.
void TakeState(MapSnapshot& s) {
  s.connection = ConnectionState();
  s.server = g_identity.server;
  s.metar = g_weatherState.lastMetar;
  s.trafficRange = g_pluginState.trafficDistanceLimit;
  s.departure = g_filedAirports.departure;
  s.destination = g_filedAirports.destination;
  s.alternate = g_filedAirports.alternate;
  s.planFiled = !s.departure.empty() || !s.destination.empty() || !s.alternate.empty();
  RecentHistory(s.history, s.historyShown);
}

bool Same(const MapAircraft& a, const MapAircraft& b) {
  // strcmp stops at the terminator, so leftover bytes behind it are no change. Numbers are
  // compared before the rounding of the JSON, so a move too small to be printed still counts.
  return std::strcmp(a.callsign, b.callsign) == 0 &&
         std::strcmp(a.aircraftType, b.aircraftType) == 0 && std::strcmp(a.model, b.model) == 0 &&
         a.latitude == b.latitude && a.longitude == b.longitude && a.heading == b.heading &&
         a.altitude == b.altitude && a.speed == b.speed;
}

bool Same(const MapController& a, const MapController& b) {
  return std::strcmp(a.callsign, b.callsign) == 0 && a.frequency == b.frequency &&
         a.visualRange == b.visualRange && a.hasPosition == b.hasPosition &&
         a.latitude == b.latitude && a.longitude == b.longitude;
}

template <typename T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b) {
  // Equal sizes keep b[i] in range. Order counts as well: the same entries in another order are a
  // different list.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

// Decodes one UTF-8 sequence at text[i]; its length, 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes, while a lone 0x80 fits no
  // pattern and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Has to come before the reads of the following bytes: a sequence cut off by the end of the text
  // stops here.
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) >> 6) != 2) return 0;
  // Overlong forms, surrogates and values beyond U+10FFFF.
  if (n == 2 && c < 0xC2) return 0;
  // 0xE0 followed by less than 0xA0 spells a value below U+0800, which has a shorter form; 0xED
  // followed by 0xA0 or more lands in the surrogates.
  if (n == 3 && c == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (n == 3 && c == 0xED && byte(i + 1) >= 0xA0) return 0;
  if (n == 4 && c == 0xF0 && byte(i + 1) < 0x90) return 0;
  if (n == 4 && (c > 0xF4 || (c == 0xF4 && byte(i + 1) >= 0x90))) return 0;
  return n;
}

void AppendNumber(std::string& out, const char* format, double value) {
  char text[48];
  // JSON has no spelling for NaN or infinity, and one such value would make the whole text
  // unreadable.
  if (!std::isfinite(value)) value = 0;
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// The values carry no names, so their order is the format: inserting one in the middle shifts the
// meaning of those behind it.
void AppendAircraft(std::string& out, const MapAircraft& a) {
  out += '[';
  out += JsonString(a.callsign);
  out += ',';
  out += JsonString(a.aircraftType);
  out += ',';
  out += JsonString(a.model);
  AppendNumber(out, ",%.6f", a.latitude);
  AppendNumber(out, ",%.6f", a.longitude);
  AppendNumber(out, ",%.1f", a.heading);
  AppendNumber(out, ",%.0f", a.altitude);
  AppendNumber(out, ",%.0f", a.speed);
  out += ']';
}

void AppendAircraftList(std::string& out, const char* name, const std::vector<MapAircraft>& list) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    AppendAircraft(out, list[i]);
  }
  out += ']';
}

// All but the network pilots.
bool SameBesidesPilots(const MapSnapshot& a, const MapSnapshot& b) {
  return a.ownKnown == b.ownKnown && Same(a.own, b.own) && a.com1 == b.com1 &&
         a.transponderCode == b.transponderCode && a.transponderMode == b.transponderMode &&
         a.connection == b.connection && a.server == b.server && a.metar == b.metar &&
         a.historyShown == b.historyShown && a.trafficRange == b.trafficRange &&
         a.planFiled == b.planFiled && a.departure == b.departure &&
         a.destination == b.destination && a.alternate == b.alternate &&
         SameList(a.peers, b.peers) && SameList(a.controllers, b.controllers);
}

}  // namespace

bool SameContent(const MapSnapshot& a, const MapSnapshot& b) {
  return SameBesidesPilots(a, b) && SameList(a.pilots, b.pilots);
}

void TakeSnapshot(MapSnapshot& s) {
  TakeOwn(s);
  TakeTraffic(s);
  TakeControllers(s);
  TakeState(s);
}

bool CSnapshotKeeper::Refresh() {
  // Until this one ends: one cut short by an exception may have changed the
  // pilots without telling, so the next reads all and tells.
  const bool anew = whole_;
  whole_ = true;
  MapSnapshot& next = spare_;
  TakeOwn(next);
  TakeControllers(next);
  TakeState(next);
  platform::Lock lock(g_pilotList.Lock());
  bool news = false;
  const bool fromChanges =
      !anew && g_pilotList.TakeChanged(layout_, [&](int32_t place, const CPilot& pilot) {
        const int32_t slot = size_t(place) < slots_.size() ? slots_[size_t(place)] : -1;
        if (slot < 0) return;  // a peer: read anew below
        MapAircraft taken;
        TakeAircraft(taken, pilot);
        MapAircraft& shown = now_.pilots[size_t(slot)];
        if (Same(taken, shown)) return;
        shown = taken;
        news = true;
      });
  if (!fromChanges) {
    // Records went: the whole list, as TakeSnapshot reads it; the changes
    // are noted from here on.
    g_pilotList.ForgetChanges();
    layout_ = g_pilotList.Layout();
    TakeTraffic(next, &slots_);
    peers_.clear();
    for (size_t place = 0; place < slots_.size(); ++place)
      if (g_pilotList.At(int32_t(place))->IsPeer()) peers_.push_back(int32_t(place));
    for (int32_t place : peers_) slots_[size_t(place)] = -1;
    news = anew || !SameContent(next, now_);
    std::swap(now_, next);
    whole_ = false;
    return news;
  }
  // Records that came since are at the end.
  for (int32_t place = int32_t(slots_.size()); place < g_pilotList.Count(); ++place) {
    const CPilot& pilot = *g_pilotList.At(place);
    if (pilot.IsPeer()) {
      slots_.push_back(-1);
      peers_.push_back(place);
      continue;
    }
    slots_.push_back(int32_t(now_.pilots.size()));
    TakeAircraft(now_.pilots.emplace_back(), pilot);
    news = true;
  }
  // Peers are moved by their own messages in the host's world: read anew.
  next.peers.resize(peers_.size());
  for (size_t i = 0; i < peers_.size(); ++i)
    TakeAircraft(next.peers[i], *g_pilotList.At(peers_[i]));
  news = !SameBesidesPilots(next, now_) || news;
  std::swap(now_, next);
  std::swap(now_.pilots, next.pilots);  // the pilots kept up to date
  whole_ = false;
  return news;
}

std::string SnapshotJson(const MapSnapshot& s, uint64_t serial) {
  std::string out;
  out.reserve(256 + (s.pilots.size() + s.peers.size()) * 96 + s.history.size() * 80);
  out += "{\"serial\":" + std::to_string(serial);
  out += ",\"own\":";
  if (s.ownKnown)
    AppendAircraft(out, s.own);
  else
    out += "null";
  AppendNumber(out, ",\"com1\":%.3f", double(s.com1));
  out += ",\"transponder\":{\"code\":" + std::to_string(s.transponderCode) +
         ",\"mode\":" + JsonString(s.transponderMode) + "}";
  AppendAircraftList(out, "pilots", s.pilots);
  AppendAircraftList(out, "peers", s.peers);
  out += ",\"controllers\":[";
  for (size_t i = 0; i < s.controllers.size(); ++i) {
    const MapController& c = s.controllers[i];
    if (i) out += ',';
    out += '[' + JsonString(c.callsign);
    AppendNumber(out, ",%.3f", double(c.frequency));
    out += ',' + std::to_string(c.visualRange);
    if (c.hasPosition) {
      AppendNumber(out, ",%.6f", c.latitude);
      AppendNumber(out, ",%.6f", c.longitude);
    } else {
      out += ",null,null";
    }
    out += ']';
  }
  out += "],\"connection\":" + JsonString(s.connection);
  out += ",\"server\":" + JsonString(s.server);
  out += ",\"metar\":" + JsonString(s.metar);
  out += ",\"trafficRange\":" + std::to_string(s.trafficRange);
  out += ",\"plan\":";
  if (s.planFiled)
    out += "{\"departure\":" + JsonString(s.departure) +
           ",\"destination\":" + JsonString(s.destination) +
           ",\"alternate\":" + JsonString(s.alternate) + "}";
  else
    out += "null";
  out += ",\"historyShown\":" + std::to_string(s.historyShown);
  // [kind, partner, UTC seconds, text]
  out += ",\"history\":[";
  for (size_t i = 0; i < s.history.size(); ++i) {
    const HistoryLine& line = s.history[i];
    if (i) out += ',';
    out += "[\"";
    out += char(line.kind);
    out += "\"," + JsonString(line.partner) + "," + std::to_string(int64_t(line.utc)) + "," +
           JsonString(line.text) + "]";
  }
  out += "]}";
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8Length(text, i);
    // Only the one byte is replaced and skipped, so reading resumes at the next: 0xE2 0x41 gives
    // the replacement and then a plain A.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text, i, n);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      // A backslash, the u, four hex digits and the terminator take seven of the eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
    i += n;
  }
  return out + "\"";
}
