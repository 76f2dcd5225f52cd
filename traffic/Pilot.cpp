#include "traffic/Pilot.h"

#include <climits>
#include <cmath>
#include <string>

#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "text/FixedText.h"
#include "traffic/ModelMatching.h"
#include "traffic/PositionUpdates.h"

namespace {
constexpr double kKnotsToFeetPerSecond = 1.6877778;
}  // namespace

CPilot::CPilot(const char* text, int32_t start) : countdown(start) { CopyField(callsign, text); }

void CPilot::SetAircraft(HostObject* created) {
  object = created;
  ref = created ? created->ref : ObjectRef{};
}

void CPilot::DestroyAircraft() {
  if (!object) return;
  HostDestroyObject(object);
  object = nullptr;
}

void CPilot::ApplyPeerState(const wire::DPPositionMsg& message) {
  if (!object) return;
  const SVector peerOrientation = HostVector(message.orientation);
  const SVector peerMotion = HostVector(message.motion);
  const SPosition peerPosition = HostPosition(message.position);
  HostSetObjectOrientation(&ref, &peerOrientation);
  HostSetObjectMotion(&ref, &peerMotion);
  HostSetObjectPosition(&ref, &peerPosition);
}

void CPilot::Update(const SPosition& newPosition, uint32_t pitch, uint32_t bank, uint32_t heading,
                    int32_t groundSpeed) {
  countdown = 8;
  if (IsPeer()) return;
  SetGroundSpeed(groundSpeed);
  previousPosition = position;
  position = newPosition;
  position.alt += g_pluginState.altitudeCorrection;
  // Kept also without an aircraft: a model adopted later takes it on.
  orientation = AttitudeOrientation(pitch, bank, heading);
  if (!object) return;  // without an aircraft the host is not asked at all
  HostSetObjectPosition(&ref, &position);
  HostSetObjectOrientation(&ref, &orientation);
  SetMotion();
}

void CPilot::SetGroundSpeed(int32_t knots) {
  double feetPerSecond = std::trunc(double(knots) * kKnotsToFeetPerSecond);
  speed = feetPerSecond > INT32_MAX   ? INT32_MAX
          : feetPerSecond < INT32_MIN ? INT32_MIN
                                      : int32_t(feetPerSecond);
}

void CPilot::SetMotion() {
  if (!object) return;
  if (speed < 6) {
    HostSetObjectSpeed(&ref, float(speed));
    return;
  }
  // The climb of the last report spread over the five seconds to the next.
  SVector velocity{speed * std::sin(orientation.y), (position.alt - previousPosition.alt) * 0.2,
                   speed * std::cos(orientation.y)};
  HostSetObjectVelocity(&ref, &velocity);
}

bool CPilot::ChangeModel(const char* typeText, char engineDigit) {
  std::string type;
  for (const char* p = typeText ? typeText : ""; *p && type.size() < 4; ++p)
    if (*p != '~') type += *p;
  std::string file = type + ".cvx";
  bool lowRes = LowResolution();
  // A type that would leave the model folder has no model file.
  bool safe = IsSafeModelName(type.c_str());

  HostObject* created = nullptr;
  bool exact = false;
  if (safe && lowRes) created = HostCreateObject(("cvmd\\_" + file).c_str());
  if (safe && !created) created = HostCreateObject(("cvmd\\" + file).c_str());
  if (created) {
    exact = true;
  } else {
    const char* fallback = DefaultModel(engineDigit, lowRes);
    if (!fallback) return false;
    created = HostCreateObject((std::string("cvmd/") + fallback).c_str());
    if (!created) return false;
  }

  // The new aircraft appears where the pilot is, not at the world's origin
  // until the next report.
  DestroyAircraft();
  SetAircraft(created);
  CopyField(aircraftType, type.c_str());
  CopyField(model, exact ? file.c_str() : DefaultModel(engineDigit, lowRes));
  HostSetObjectPosition(&ref, &position);
  HostSetObjectOrientation(&ref, &orientation);
  std::string label = callsign;
  if (exact) {
    label += " - ";
    label += typeText;
    HostShowNotice(("Changed " + std::string(callsign) + " to type: " + file.substr(0, 4)).c_str(),
                   2);
  }
  HostSetObjectNames(&ref, callsign, label.c_str());
  return exact;
}
