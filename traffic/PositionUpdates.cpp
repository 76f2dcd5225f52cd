/*
 * Turns position and logoff lines from the network into changes of the pilot list. A position line
 * is read and checked in full before anything is touched; then the distance to the own aircraft
 * and the presence of a record decide whether a pilot is removed, moved or created. A new pilot
 * starts with the default model, and a "PIR" line addressed to it is queued once it is listed.
 * Both handlers ignore the own callsign, look records up by the cut callsign and run inside
 * Fenced, to which a malformed number is thrown.
 */
#include "traffic/PositionUpdates.h"

#include <algorithm>
#include <climits>
#include <cmath>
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
#include "text/FieldReader.h"
#include "text/FixedText.h"
#include "traffic/ModelMatching.h"
#include "traffic/PilotList.h"
#include "traffic/PositionCheck.h"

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

void handleAT(CPacket* packet) {
  Fenced("****> handleAT - Corvalink: Exception caught.", [packet] {
    CFieldReader fields(PacketBody(*packet), ":");
    fields.NextView();  // transponder mode
    std::string callsign(fields.NextView());
    fields.NextView();  // transponder code
    if (callsign == g_identity.callsign) return;
    const std::string received = callsign;
    // The list stores callsigns cut to 35 characters, so a longer one would miss its own record in
    // Find without this.
    callsign = RecordCallsign(callsign);

    fields.NextView();  // fixed field
    SPosition position;
    position.lat = Finite(fields.NextFiniteDouble()) * 3600.0;
    position.lon = Finite(fields.NextFiniteDouble()) * 3600.0;
    position.alt = Finite(fields.NextFiniteDouble());
    // Finite degrees can still overflow when scaled to arc-seconds, as 1e306 * 3600 does.
    if (!std::isfinite(position.lat) || !std::isfinite(position.lon))
      throw std::range_error("position out of range");
    int32_t groundSpeed = fields.NextInt32();
    uint32_t packed = fields.NextLow32();
    fields.NextView();  // last field: must be there
    // A place off the earth makes no aircraft and moves none.
    if (!PlausibleHostPosition(position)) return;
    // Pitch is in the top ten bits, bank in the next ten and heading in the ten after that; the
    // lowest two are not used. A packed value of 1024 is heading 256 with pitch and bank 0.
    uint32_t pitch = packed >> 22;
    uint32_t bank = (packed >> 12) & 1023;
    uint32_t heading = (packed >> 2) & 1023;

    float distance =
        float(HostGetDistance(&g_flyParameters.position, &position) * kFeetToNauticalMiles);
    CPilot* pilot = g_pilotList.Find(callsign.c_str());
    // A pilot exactly at the limit is still shown. Beyond it a network pilot's record goes, while
    // Remove leaves a peer's in place.
    if (float(g_pluginState.trafficDistanceLimit) < distance) {
      if (pilot) g_pilotList.Remove(pilot);
      return;
    }
    if (pilot) {
      // For a peer's record this only renews the countdown, as its aircraft is moved by
      // ApplyPeerState.
      pilot->Update(position, pitch, bank, heading, groundSpeed);
      return;
    }
    // A full list takes no one: no aircraft is made, and no notice shown.
    if (g_pilotList.Count() >= CPilotList::kCapacity) {
      g_pilotList.NoteRefused(callsign.c_str());
      return;
    }

    pilot = CreateNetworkPilot(callsign.c_str(), position, pitch, bank, heading);
    // Known from the first report on, so that the live map moves it by it.
    if (pilot) pilot->SetGroundSpeed(groundSpeed);
    // Both allocations are settled before Add, while the pilot still belongs to this function and
    // can be freed here.
    CPacket* request = new (std::nothrow) CPacket(TypeExchangePrefix());
    if (!pilot || !request) {
      if (pilot) {
        pilot->DestroyAircraft();
        delete pilot;
      }
      delete request;
      ShowFatalMemoryError();
      return;
    }
    // Read before Add, which deletes the new record if the callsign is already listed or the list
    // is full; pilot is not used after that call.
    const bool shown = pilot->HasAircraft();
    if (!g_pilotList.Add(pilot)) {  // filled meanwhile by a peer aircraft
      g_pilotList.NoteRefused(callsign.c_str());
      delete request;
      return;
    }
    if (shown) HostShowNotice(("Added: " + callsign).c_str(), 2);
    request->AppendField(g_identity.callsign);
    request->AppendField(received.c_str());  // the pilot's callsign as the server knows it
    request->AppendField("PIR");
    QueueTypeExchangeLine(request);
  });
}

void handleDP(CPacket* packet) {
  Fenced("****> handleDP - Corvalink: Exception caught.", [packet] {
    CFieldReader fields(PacketBody(*packet), ":");
    const std::string callsign = fields.Next();
    if (callsign == g_identity.callsign) return;
    {
      // Held so that the peer code cannot remove the record meanwhile.
      platform::Lock lock(g_pilotList.Lock());
      CPilot* pilot = g_pilotList.Find(RecordCallsign(callsign).c_str());
      // Remove would spare a peer too, but leaving here also keeps the logoff line out of the
      // history.
      if (!pilot || pilot->IsPeer()) return;
      g_pilotList.Remove(pilot);
    }
    // Written after the lock is released, and from the local callsign because the record has been
    // deleted.
    ShowMessage((callsign + " logged off").c_str());
  });
}
