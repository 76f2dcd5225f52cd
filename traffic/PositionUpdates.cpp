#include "traffic/PositionUpdates.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "plugin/Fence.h"
#include "plugin/FlyParameters.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "text/FixedText.h"
#include "traffic/ModelMatching.h"
#include "traffic/PilotList.h"
#include "traffic/PositionCheck.h"
#include "wire/Positions.h"
#include "wire/TypeExchange.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kStepDegrees = 360.0f * (1.0f / 1024.0f);
constexpr double kFeetToNauticalMiles = 0.00016458196;
constexpr const char* kDefaultModel = "cvmd\\C172.cvx";

// A value out of every sane range makes the line a broken one.
double Finite(std::optional<double> value) {
  if (!value) throw std::range_error("number out of range");
  return *value;
}

}  // namespace

// One unit is 360/1024 of a degree, so a heading of 256 gives 90 degrees, about 1.571 radians. The
// result is ordered pitch, heading, bank, unlike the parameters; CPilot::SetMotion relies on
// heading being y.
SVector AttitudeOrientation(uint32_t pitch, uint32_t bank, uint32_t heading) {
  float p = HostWrapAngleIn(float(pitch) * kStepDegrees);
  float b = HostWrapAngleIn(float(bank) * kStepDegrees);
  float h = float(heading) * kStepDegrees;
  return SVector{double(p * kDegreesToRadians), double(h * kDegreesToRadians),
                 double(b * kDegreesToRadians)};
}

CPilot* CreateNetworkPilot(const char* callsign, const SPosition& position, uint32_t pitch,
                           uint32_t bank, uint32_t heading) {
  CPilot* pilot = new (std::nothrow) CPilot(callsign, 8);
  if (!pilot) return nullptr;
  // Stored even if no aircraft can be made: ChangeModel puts a model adopted later at this
  // position.
  pilot->position = position;
  pilot->orientation = AttitudeOrientation(pitch, bank, heading);
  pilot->SetAircraft(HostCreateObject(kDefaultModel));
  if (pilot->HasAircraft()) {
    CopyField(pilot->model, kDefaultModel + 5);  // without "cvmd\\"
    HostSetObjectNames(&pilot->ref, pilot->callsign, pilot->callsign);
    HostSetObjectPosition(&pilot->ref, &pilot->position);
    HostSetObjectOrientation(&pilot->ref, &pilot->orientation);
  } else {
    ReportMissingModel(kDefaultModel);
  }
  return pilot;
}

void handleAT(const wire::PilotPositionView& report) {
  Fenced("****> handleAT - Corvalink: Exception caught.", [&report] {
    const std::string_view received = report.Callsign();
    report.TransponderCode();  // must be there, also in the own report
    if (received == g_identity.callsign) return;
    // As a record keeps it, without a copy: the list is searched by it.
    char callsign[CPilot::kCallsignSize];
    const size_t length = std::min(received.size(), sizeof callsign - 1);
    std::memcpy(callsign, received.data(), length);
    callsign[length] = 0;

    report.Fixed();
    SPosition position;
    position.lat = Finite(report.Latitude()) * 3600.0;
    position.lon = Finite(report.Longitude()) * 3600.0;
    position.alt = Finite(report.Altitude());
    if (!std::isfinite(position.lat) || !std::isfinite(position.lon))
      throw std::range_error("position out of range");
    int32_t groundSpeed = report.GroundSpeed();
    const wire::Attitude attitude = report.PackedAttitude();
    report.Last();  // must be there
    // A place off the earth makes no aircraft and moves none.
    if (!PlausibleHostPosition(position)) return;
    const uint32_t pitch = attitude.pitch, bank = attitude.bank, heading = attitude.heading;

    float distance =
        float(HostGetDistance(&g_flyParameters.position, &position) * kFeetToNauticalMiles);
    CPilot* pilot = g_pilotList.Find(callsign);
    if (float(g_pluginState.trafficDistanceLimit) < distance) {
      if (pilot) g_pilotList.Remove(pilot);
      return;
    }
    if (pilot) {
      g_pilotList.NoteChanged(pilot);  // the live map takes it at its next snapshot
      pilot->Update(position, pitch, bank, heading, groundSpeed);
      return;
    }
    // A full list takes no one: no aircraft is made, and no notice shown.
    if (g_pilotList.Count() >= CPilotList::kCapacity) {
      g_pilotList.NoteRefused(callsign);
      return;
    }

    pilot = CreateNetworkPilot(callsign, position, pitch, bank, heading);
    // Known from the first report on, so that the live map moves it by it.
    if (pilot) pilot->SetGroundSpeed(groundSpeed);
    // Made before the pilot is listed: short of memory, neither is kept.
    const wire::TypeRequest typeRequest{TypeExchangePrefix(), g_identity.callsign, received};
    CPacket* request = new (std::nothrow) CPacket(PrefixOf(typeRequest));
    if (!pilot || !request) {
      if (pilot) {
        pilot->DestroyAircraft();
        delete pilot;
      }
      delete request;
      ShowFatalMemoryError();
      return;
    }
    const bool shown = pilot->HasAircraft();
    if (!g_pilotList.Add(pilot)) {  // filled meanwhile by a peer aircraft
      g_pilotList.NoteRefused(callsign);
      delete request;
      return;
    }
    if (shown) HostShowNotice((std::string("Added: ") + callsign).c_str(), 2);
    // The pilot's callsign as the server knows it, uncut.
    Write(typeRequest, *request);
    QueueTypeExchangeLine(request);
  });
}

void handleDP(const wire::PilotLogOffView& line) {
  Fenced("****> handleDP - Corvalink: Exception caught.", [&line] {
    const std::string callsign(line.Callsign());
    if (callsign == g_identity.callsign) return;
    {
      // Held so that the peer code cannot remove the record meanwhile.
      platform::Lock lock(g_pilotList.Lock());
      CPilot* pilot = g_pilotList.Find(RecordCallsign(callsign).c_str());
      if (!pilot || pilot->IsPeer()) return;
      g_pilotList.Remove(pilot);
    }
    ShowMessage((callsign + " logged off").c_str());
  });
}
