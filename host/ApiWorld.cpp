// Host operations on simulator objects, the aircraft's subsystems and the
// world.
#include <cmath>
#include <cstring>

#include "host/Host.h"
#include "host/HostApi.h"
#include "hostapi/HostCodes.h"

namespace flyhost {
namespace api {

namespace {
// The one way to the world in this file; the object, radio, clock and weather calls all go through
// it.
World& W() { return Host::Get().world; }

// Applies f to the user aircraft or to the traffic object behind ref.
template <typename UserFn, typename TrafficFn>
void WithObject(const ObjectRef* o, UserFn onUser, TrafficFn onTraffic) {
  // With a null reference neither function runs: setters change nothing and getters leave the
  // caller's record as it was before the call.
  if (!o) return;
  // The two functions differ in shape. The one for the user aircraft returns true where it has
  // changed the aircraft and false where it only read or ignored it; the one for traffic returns
  // nothing. A new operation has to keep to this.
  W().WithObject(*o, onUser, onTraffic);
}
}  // namespace

HostObject* CreateObject(int32_t ref, const char* modelFile) {
  // A null model file gives a null object without asking the world.
  return modelFile ? W().CreateObject(modelFile) : nullptr;
}

void DestroyObject(HostObject* object) { W().DestroyObject(object); }

void GetUserAircraft(ObjectRef* out) {
  // Copies the reference out, so the plug-in can pass it to the object calls below.
  if (out) *out = W().User().ref;
}

// Answers 1 at any time; no state of the world is consulted.
int32_t UserAircraftReady() { return 1; }

void GetObjectPosition(const ObjectRef* o, SPosition* out) {
  if (!out) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        *out = u.position;
        return false;
      },
      [&](TrafficObject& t) { *out = t.position; });
}

void SetObjectPosition(const ObjectRef* o, const SPosition* p) {
  if (!p) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        u.position = *p;
        return true;
      },
      [&](TrafficObject& t) { t.position = *p; });
}

void GetObjectOrientation(const ObjectRef* o, SVector* out) {
  if (!out) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        *out = u.orientation;
        return false;
      },
      [&](TrafficObject& t) { *out = t.orientation; });
}

void SetObjectOrientation(const ObjectRef* o, const SVector* v) {
  if (!v) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        u.orientation = *v;
        return true;
      },
      [&](TrafficObject& t) { t.orientation = *v; });
}

void GetObjectMotion(const ObjectRef* o, SVector* out) {
  if (!out) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        *out = u.motion;
        return false;
      },
      [&](TrafficObject& t) { *out = t.motion; });
}

void SetObjectMotion(const ObjectRef* o, const SVector* v) {
  if (!v) return;
  WithObject(
      o,
      [&](UserAircraft& u) {
        u.motion = *v;
        return true;
      },
      [&](TrafficObject& t) { t.motion = *v; });
}

// Takes effect for traffic only. The user aircraft ignores it and returns false because nothing
// changed.
void SetObjectVelocity(const ObjectRef* o, const SVector* v) {
  if (!v) return;
  WithObject(
      o, [&](UserAircraft&) { return false; }, [&](TrafficObject& t) { t.velocity = *v; });
}

void SetObjectSpeed(const ObjectRef* o, float speed) {
  WithObject(
      o,
      [&](UserAircraft& u) {
        // The plug-in's speed is in feet per second and the aircraft keeps knots; one knot is
        // 1.6877778 ft/s, so 168.77778 becomes 100. Traffic keeps the value as given.
        u.speedKnots = speed / 1.6877778;
        return true;
      },
      [&](TrafficObject& t) { t.speed = speed; });
}

void GetObjectSpeed(const ObjectRef* o, SpeedRecord* out) {
  if (!out) return;
  // Clearing first means that a null reference gives zeros, and that the fields other than speed
  // are defined.
  std::memset(out, 0, sizeof *out);
  WithObject(
      o,
      [&](UserAircraft& u) {
        // The reverse of SetObjectSpeed, with the same factor: 120 knots read as about 202.53
        // ft/s. The two factors must stay equal, or a speed set and read back would drift.
        out->speed = float(u.speedKnots * 1.6877778);
        return false;
      },
      [&](TrafficObject& t) { out->speed = t.speed; });
}

void SetObjectNames(const ObjectRef* o, const char* name, const char* label) {
  // Both strings are made before the object is looked up, so null is dealt with once for both
  // kinds of object.
  std::string n = name ? name : "", l = label ? label : "";
  WithObject(
      o,
      [&](UserAircraft& u) {
        u.name = n;
        u.label = l;
        return true;
      },
      [&](TrafficObject& t) {
        t.name = n;
        t.label = l;
      });
}

// The transponder answers 'getd' for the receivers 'kt76' and 'xpdr'.
int32_t SendMessage(HostMessage* m) {
  // A message with another code or receiver gets 0 and is left unchanged.
  if (!m || m->w[kMsgCode] != kMsgGetData) return 0;
  uint32_t receiver = m->w[kMsgReceiver];
  if (receiver != kReceiverKT76 && receiver != kReceiverTransponder) return 0;
  // A local copy, so the answer is taken from one state of the aircraft.
  UserAircraft u = W().User();
  int32_t value;
  if (m->w[kMsgTag] == kTagMode)
    value = u.transponderMode;
  else if (m->w[kMsgTag] == kTagReply)
    value = u.replyLight;
  else
    return 0;
  // The answer overwrites words of the same message. They are written only once the tag is known,
  // so a message that gets 0 never carries half an answer.
  m->w[kMsgFound] = receiver;
  m->w[kMsgType] = kTypeInteger;
  // The cast keeps the bits of the signed value, and the reader can turn them back into an
  // int32_t.
  m->w[kMsgValue] = uint32_t(value);
  return 1;
}

float GetRadioValue(const ObjectRef* o, int32_t radio, int32_t unit, int32_t index) {
  // Only the user aircraft has radios here; another object reads as 0.
  if (!W().IsUser(o)) return 0;
  UserAircraft u = W().User();
  if (radio == 1) return u.com1;
  if (radio == 8) return u.transponderCode;
  return 0;
}

void SetRadioValue(const ObjectRef* o, int32_t radio, int32_t unit, float value) {
  if (!W().IsUser(o)) return;
  // The change is made inside UpdateUser, not on a copy from User(), which would be lost. A radio
  // number other than 1 or 8 leaves both fields alone.
  W().UpdateUser([&](UserAircraft& u) {
    if (radio == 1)
      u.com1 = value;
    else if (radio == 8)
      u.transponderCode = value;
  });
}

// Great-circle distance in feet.
double GetDistance(const SPosition* a, const SPosition* b) {
  // A missing point counts as distance 0.
  if (!a || !b) return 0;
  // The radius of the flight model's earth, so that a degree flown is 60 NM.
  constexpr double kEarthRadiusFeet = kFeetPerDegreeLat * 180.0 / M_PI;
  // Positions are in arc-seconds, 3600 to the degree: latitude 50 is stored as 180000 and becomes
  // about 0.8727 radians.
  const double toRad = M_PI / (180.0 * 3600.0);
  double lat1 = a->lat * toRad, lat2 = b->lat * toRad;
  double dLat = lat2 - lat1, dLon = (b->lon - a->lon) * toRad;
  // The haversine form, which stays accurate for points close together, where the cosine formula
  // loses digits.
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift the root slightly above 1 for points on opposite sides of the earth, and
  // asin would then give NaN.
  return 2 * kEarthRadiusFeet * std::asin(std::min(1.0, std::sqrt(h)));
}

// Into (-180, 180].
float WrapAngleIn(float degrees) {
  // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 190 becomes
  // -170, 540 becomes 180, and -180 becomes 180.
  double d = std::fmod(double(degrees), 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return float(d);
}

// Into [0, 360).
float WrapAngleOut(float degrees) {
  // A negative remainder needs one turn added: -90 becomes 270.
  double d = std::fmod(double(degrees), 360.0);
  if (d < 0) d += 360;
  float f = float(d);
  // A tiny negative angle such as -1e-9 is just below 360 as a double but rounds to 360 as a
  // float, which is outside the range; it becomes 0.
  return f >= 360.0f ? 0.0f : f;
}

// The list stays on the database's books until FreeAirportList gives it back, so the plug-in must
// not free it by other means.
AirportNode* GetAirportList() { return Host::Get().airports.MakeList(); }
void FreeAirportList(AirportNode* list) { Host::Get().airports.FreeList(list); }

// The record of the nearest airport and its distance in nautical miles; 0
// (and an empty record) without airports.
int32_t FindNearestAirport(const SPosition* p, NearestAirport* out, float* distance) {
  // Both outputs are cleared before any test, so a null position leaves zeros too. Either output
  // may be null.
  if (out) std::memset(out, 0, sizeof *out);
  if (distance) *distance = 0;
  Airport airport;
  double feet = 0;
  if (!p || !Host::Get().airports.Nearest(*p, &airport, &feet)) return 0;
  if (out) {
    // Copies one character less than the field holds; the last byte is still 0 from the memset, so
    // a long ident is cut but stays terminated.
    std::strncpy(out->ident, airport.ident.c_str(), sizeof out->ident - 1);
    out->elevation = float(airport.position.alt);
  }
  // 6076.12 feet make a nautical mile: 60761.2 feet give 10.
  if (distance) *distance = float(feet / 6076.12);
  return 1;
}

// Lists from here go back through FreeFlightPlan, not FreeAirportList, as each store takes back
// its own.
FlightPlanWaypoint* GetFlightPlan() { return Host::Get().flightPlan.MakeList(); }
void FreeFlightPlan(FlightPlanWaypoint* plan) { Host::Get().flightPlan.Free(plan); }
void GetDepartureAirport(FlightPlanAirport* out) {
  if (out) FlightPlanStore::FillAirport(Host::Get().flightPlan.Departure(), out);
}
void GetDestinationAirport(FlightPlanAirport* out) {
  if (out) FlightPlanStore::FillAirport(Host::Get().flightPlan.Destination(), out);
}

void GetSimTime(SimTime* out) {
  if (out) *out = W().Clock();
}

int32_t LoadMetarFile(const char* path) {
  if (!path) return 0;
  std::string error;
  // A failed load is reported as an info line with the path and the reason, and the plug-in gets
  // only the 0.
  if (!W().LoadMetarFile(path, &error)) {
    Host::Get().output.Add(OutputEvent::Kind::Info,
                           std::string("weather file ") + path + ": " + error);
    return 0;
  }
  // Describes the weather as the world now holds it, after the load, so the line shows what was
  // understood from the file.
  Host::Get().output.Add(OutputEvent::Kind::Info, "weather: " + DescribeWeather(W().Metar()));
  return 1;
}

void GetWeather(WeatherRecord* out) {
  if (out) *out = W().Weather();
}

void SetWeather(const WeatherRecord* record) {
  if (record) W().SetWeather(*record);
}

}  // namespace api
}  // namespace flyhost
