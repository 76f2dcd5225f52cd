/*
 * Gathers the flight values, the callsign and the aircraft's attitude into one "@" line, whose
 * fields are told apart by their order alone. The line is queued only while connected and is
 * otherwise destroyed.
 */
#include "net/PositionReport.h"

#include <cstdint>
#include <memory>
#include <new>

#include "net/Hooks.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/FlyParameters.h"
#include "plugin/HostApi.h"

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

// Formats through the shared number format, which keeps the last one set.
CTextString Number(float value, const char* format) {
  CTextString text;
  text.AssignNumber(double(value), format);
  return text;
}
}  // namespace

CTextString PackAttitude() {
  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  SVector orientation{};  // pitch, heading, bank
  HostGetObjectOrientation(&aircraft, &orientation);
  uint32_t pitch = AngleSteps(orientation.x);
  uint32_t bank = AngleSteps(orientation.z);
  uint32_t heading = AngleSteps(orientation.y);
  // Pitch lands in bits 22 to 31, bank in 12 to 21, heading in 2 to 11, and the lowest two stay 0.
  // Pitch 1, bank 2 and heading 256 give 4203520. Nothing is masked here, so bank and heading must
  // be below 1024 to stay out of their neighbour's bits.
  uint32_t packed = ((((pitch << 10) | bank) << 10) | heading) << 2;
  return CTextString(static_cast<unsigned long>(packed));
}

void handlePositionUpdate() {
  const CFlyParameters& p = g_flyParameters;
  if (std::unique_ptr<CPacket> report{new (std::nothrow) CPacket("@")}) {
    // Made a string for AppendRaw, which sets no colon between "@" and the mode.
    const char mode[2] = {p.transponderMode, 0};
    report->AppendRaw(mode);
    report->AppendField(g_identity.callsign);
    report->AppendField(Number(p.transponderCode, "%04.0f"));
    report->AppendField("1");
    report->AppendField(Number(p.latitude, "%2.5f"));
    report->AppendField(Number(p.longitude, "%3.5f"));
    report->AppendField(Number(p.altitude, "%.0f"));
    report->AppendField(Number(p.groundSpeed, "%.0f"));
    report->AppendField(PackAttitude());
    report->AppendField("0");
    QueueIfConnected(report.release());
  } else {
    ShowFatalMemoryError();
  }
  // Runs even when the report was not queued.
  if (g_netHooks.ownReportSent) g_netHooks.ownReportSent();
}
