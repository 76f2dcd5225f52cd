// flyhost's simulated world: the user aircraft with its radios and
// transponder, traffic objects made from model files, the sim clock and the
// weather record.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/MetarWeather.h"
#include "hostapi/HostTable.h"

namespace flyhost {

// The world's one earth: 60 NM to a degree of latitude.
constexpr double kFeetPerDegreeLat = 364566.0;

// A longitude in arc-seconds as the host keeps it: from 0 up to 360 degrees.
double HostLongitude(double arcSeconds);

struct TrafficObject {
  HostObject record;  // what the plug-in holds
  ObjectRef ref{};    // as handed out: the plug-in may write to its record
  std::string model;  // model file as asked for
  std::string name, label;
  SPosition position{};
  SVector orientation{}, motion{}, velocity{};
  float speed = 0;
};

struct UserAircraft {
  ObjectRef ref{{1, 0, 0}};
  SPosition position{50.0333 * 3600, 8.5706 * 3600, 3500};  // arc-seconds, feet
  SVector orientation{0, 0, 0};                             // pitch, heading, bank (radians)
  SVector motion{0, 0, 0};
  double speedKnots = 0;
  double verticalSpeedFpm = 0;
  std::string name, label;
  float com1 = 122.800f;
  float transponderCode = 1200;
  int transponderMode = 3;  // host's mode value
  int replyLight = 0;
};

class World {
 public:
  // Moves the user aircraft by its heading, speed and vertical speed.
  void Step(double seconds);

  UserAircraft User() const;
  void SetUser(const UserAircraft& user);
  // Changes the user aircraft under the world's lock, so that concurrent
  // changes (the frame's step, the plug-in, the console) never undo each other.
  template <typename Change>
  void UpdateUser(Change change) {
    std::lock_guard lock(mutex_);
    change(user_);
  }
  bool IsUser(const ObjectRef* ref) const;
  // Applies onUser to the user aircraft or onTraffic to the traffic object
  // behind ref (nothing when there is none), under one taking of the lock.
  template <typename UserFn, typename TrafficFn>
  void WithObject(const ObjectRef& ref, UserFn&& onUser, TrafficFn&& onTraffic) {
    std::lock_guard lock(mutex_);
    if (ref == user_.ref) {
      onUser(user_);
    } else if (TrafficObject* t = Find(&ref)) {
      onTraffic(*t);
    }
  }

  // Traffic objects: creation fails when the model file does not exist
  // under the root. A model once loaded stays loaded until Reset, even if
  // its file goes.
  HostObject* CreateObject(const std::string& modelFile);
  void DestroyObject(HostObject* object);
  TrafficObject* Find(const ObjectRef* ref);  // caller holds Lock(); by index, not a walk
  std::vector<TrafficObject> Traffic() const;
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

  SimTime Clock() const;
  void SetClock(int hour, int minute);
  WeatherRecord Weather() const;
  void SetWeather(const WeatherRecord& record);
  std::string LastMetarFile() const;  // the last file the plug-in had loaded
  // Applies the weather file's report; false (and why) when it cannot be
  // read, leaving the weather as it was.
  bool LoadMetarFile(const std::string& path, std::string* error = nullptr);
  MetarWeather Metar() const;

  void Reset();

 private:
  mutable std::recursive_mutex mutex_;
  UserAircraft user_;
  std::vector<std::unique_ptr<TrafficObject>> traffic_;  // in creation order
  // An object's reference is {2, slot, serial}: found at its slot without a
  // hash; a gone object's slot is taken again, under a new serial, so its
  // reference finds nothing.
  std::vector<TrafficObject*> slots_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_set<std::string> loadedModels_;  // model files found, as asked for
  uint32_t nextObject_ = 100;                     // the next serial
  int clockOffsetSeconds_ = 0;
  bool clockSet_ = false;
  WeatherRecord weather_{};
  std::string lastMetar_;
  MetarWeather metar_;
};

}  // namespace flyhost
