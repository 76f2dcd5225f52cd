#include "host/World.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace flyhost {

namespace {
constexpr double kFeetPerSecondPerKnot = 1.6877778;

bool ModelFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// fmod keeps the sign, so a negative result needs one turn added: -3600 becomes 1292400, which is
// 359 degrees.
double HostLongitude(double arcSeconds) {
  constexpr double kTurn = 360.0 * 3600.0;
  double lon = std::fmod(arcSeconds, kTurn);
  if (lon < 0) lon += kTurn;
  return lon;
}

void World::Step(double seconds) {
  if (seconds <= 0) return;
  std::lock_guard lock(mutex_);
  double feet = user_.speedKnots * kFeetPerSecondPerKnot * seconds;
  double heading = user_.orientation.y;
  double latDeg = user_.position.lat / 3600.0;
  // Heading is in radians from north. At 100 knots for one second feet is about 168.8; with
  // heading 0 all of it goes north, about 1.67 arc-seconds.
  double north = feet * std::cos(heading), east = feet * std::sin(heading);
  user_.position.lat += north / kFeetPerDegreeLat * 3600.0;
  // A degree of longitude shrinks with the cosine of the latitude; the floor of 0.01 keeps the
  // division below bounded near the poles.
  double cosLat = std::max(0.01, std::cos(latDeg * M_PI / 180.0));
  user_.position.lon =
      HostLongitude(user_.position.lon + east / (kFeetPerDegreeLat * cosLat) * 3600.0);
  user_.position.alt += user_.verticalSpeedFpm / 60.0 * seconds;
  if (user_.position.alt < 0) user_.position.alt = 0;
  double fps = user_.speedKnots * kFeetPerSecondPerKnot;
  // East, up and north, in feet per second.
  user_.motion =
      SVector{fps * std::sin(heading), user_.verticalSpeedFpm / 60.0, fps * std::cos(heading)};
}

UserAircraft World::User() const {
  std::lock_guard lock(mutex_);
  return user_;
}

void World::SetUser(const UserAircraft& user) {
  std::lock_guard lock(mutex_);
  user_ = user;
}

bool World::IsUser(const ObjectRef* ref) const {
  std::lock_guard lock(mutex_);
  return ref && *ref == user_.ref;
}

// Model names come with either separator; they are taken relative to the
// root and never reach outside it.
HostObject* World::CreateObject(const std::string& modelFile) {
  std::string path = modelFile;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) return nullptr;
  // As a simulator keeps the models it has loaded, only a model's first
  // object looks for its file (a stat per object was half of what a burst
  // of new pilots cost). Looked up outside the lock; a file not found is
  // looked for again next time.
  std::unique_lock lock(mutex_);
  if (loadedModels_.count(path) == 0) {
    lock.unlock();
    if (!ModelFileExists(path)) return nullptr;
    lock.lock();
    loadedModels_.insert(path);
  }
  auto object = std::make_unique<TrafficObject>();
  uint32_t slot = uint32_t(slots_.size());
  if (freeSlots_.empty()) {
    slots_.push_back(nullptr);
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  object->ref = ObjectRef{{2, slot, nextObject_++}};
  object->record.ref = object->ref;
  object->model = path;
  slots_[slot] = object.get();
  traffic_.push_back(std::move(object));
  return &traffic_.back()->record;
}

void World::DestroyObject(HostObject* object) {
  if (!object) return;
  std::lock_guard lock(mutex_);
  auto gone = std::find_if(traffic_.begin(), traffic_.end(),
                           [&](const auto& t) { return &t->record == object; });
  if (gone == traffic_.end()) return;
  const uint32_t slot = (*gone)->ref.w[1];
  slots_[slot] = nullptr;
  freeSlots_.push_back(slot);
  traffic_.erase(gone);
}

TrafficObject* World::Find(const ObjectRef* ref) {
  if (!ref) return nullptr;
  if (ref->w[1] >= slots_.size()) return nullptr;
  TrafficObject* found = slots_[ref->w[1]];
  return found && found->ref == *ref ? found : nullptr;
}

std::vector<TrafficObject> World::Traffic() const {
  std::lock_guard lock(mutex_);
  std::vector<TrafficObject> out;
  for (auto& t : traffic_) out.push_back(*t);
  return out;
}

SimTime World::Clock() const {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  int offset;
  {
    std::lock_guard lock(mutex_);
    offset = clockSet_ ? clockOffsetSeconds_ : 0;
  }
  int seconds = ((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + offset) % 86400 + 86400) % 86400;
  return SimTime{tm.tm_year + 1900, tm.tm_mon + 1,     tm.tm_mday,
                 seconds / 3600,    seconds / 60 % 60, seconds % 60};
}

// The sim clock runs with the computer's clock, shifted to the time set (at
// its full minute, so that a time read just after setting it is the one set).
void World::SetClock(int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  std::lock_guard lock(mutex_);
  clockOffsetSeconds_ =
      (hour * 3600 + minute * 60) - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  clockSet_ = true;
}

WeatherRecord World::Weather() const {
  std::lock_guard lock(mutex_);
  return weather_;
}

void World::SetWeather(const WeatherRecord& record) {
  std::lock_guard lock(mutex_);
  weather_ = record;
}

std::string World::LastMetarFile() const {
  std::lock_guard lock(mutex_);
  return lastMetar_;
}

bool World::LoadMetarFile(const std::string& path, std::string* error) {
  MetarWeather metar;
  // Read into a local before locking, so file access holds nobody up and a failed read cannot
  // touch metar_.
  bool read = ReadMetarFile(path, &metar, error);
  std::lock_guard lock(mutex_);
  lastMetar_ = path;  // asked for, read or not
  if (read) metar_ = metar;
  return read;
}

MetarWeather World::Metar() const {
  std::lock_guard lock(mutex_);
  return metar_;
}

void World::Reset() {
  std::lock_guard lock(mutex_);
  user_ = UserAircraft{};
  traffic_.clear();
  slots_.clear();
  freeSlots_.clear();
  loadedModels_.clear();
  clockSet_ = false;
  clockOffsetSeconds_ = 0;
  weather_ = WeatherRecord{};
  lastMetar_.clear();
  metar_ = MetarWeather{};
}

}  // namespace flyhost
