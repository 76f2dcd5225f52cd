#include "net/PositionReport.h"

#include <cstdint>

#include "net/Hooks.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/FlyParameters.h"
#include "plugin/HostApi.h"
#include "wire/Positions.h"

namespace {
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToSteps = 2.8444445f;  // 1024 steps per turn

uint32_t AngleSteps(double radians) {
  float degrees = float(radians * kRadiansToDegrees);
  float wrapped = HostWrapAngleOut(degrees);
  // 90 degrees gives 256 steps, fractions dropped. The cast goes through int32_t because
  // converting a negative float straight to an unsigned type is undefined.
  return uint32_t(int32_t(wrapped * kDegreesToSteps));
}

wire::Attitude OwnAttitude() {
  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  SVector orientation{};  // pitch, heading, bank
  HostGetObjectOrientation(&aircraft, &orientation);
  return wire::Attitude{AngleSteps(orientation.x), AngleSteps(orientation.z),
                        AngleSteps(orientation.y)};
}

}  // namespace

CTextString PackAttitude() {
  return CTextString(static_cast<unsigned long>(OwnAttitude().Packed()));
}

void handlePositionUpdate() {
  const CFlyParameters& p = g_flyParameters;
  wire::PilotPosition report;
  report.transponderMode = p.transponderMode;
  report.callsign = g_identity.callsign;
  report.transponderCode = p.transponderCode;
  report.latitude = p.latitude;
  report.longitude = p.longitude;
  report.altitude = p.altitude;
  report.groundSpeed = p.groundSpeed;
  report.attitude = OwnAttitude();
  QueueIfConnected(NewPacket(report).release());
  if (g_netHooks.ownReportSent) g_netHooks.ownReportSent();
}
