#include "atc/Radio.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "atc/ATC.h"
#include "atc/ATCState.h"
#include "atc/Atis.h"
#include "atc/VoiceSwitch.h"
#include "hostapi/HostCodes.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "platform/HostThread.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "wire/Texts.h"

void (*g_onTransponderStateChanged)() = nullptr;
void (*g_onControllerTuned)(float frequency) = nullptr;

namespace {

constexpr int32_t kRadioCom1 = 1;
constexpr int32_t kRadioTransponder = 8;
constexpr float kArcSecondsToDegrees = 0.00027777778f;
constexpr float kFeetPerSecondToKnots = 0.5924951f;

HostMessage& Query() { return g_flyParameters.transponderQuery; }

// The receiver word is left alone, so the request goes to whichever receiver LookUpReceiver tried
// last. With the value zeroed and typed as integer, a message nobody fills in reads as 0.
void SetRequest(uint32_t tag) {
  HostMessage& q = Query();
  q.w[kMsgCode] = kMsgGetData;
  q.w[kMsgType] = kTypeInteger;
  q.w[kMsgValue] = 0;
  q.w[kMsgValue + 1] = 0;
  q.w[kMsgTag] = tag;
}

// The answer: an integer, or a double cut toward zero when the host says 'real'.
int32_t AnswerValue() {
  const HostMessage& q = Query();
  if (q.w[kMsgType] == kTypeReal) {
    double value;
    std::memcpy(&value, &q.w[kMsgValue], sizeof value);
    // Written as a negated test so that NaN also gives 0; casting a value outside int32_t would be
    // undefined. 6.9 passes and gives 6.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return int32_t(value);
  }
  return int32_t(q.w[kMsgValue]);
}

// Asks 'kt76' for the transponder and, when nobody answered, 'xpdr'.
void LookUpReceiver() {
  HostMessage& q = Query();
  for (uint32_t receiver : {kReceiverKT76, kReceiverTransponder}) {
    // Clears kMsgFound too, so that an answer from the former receiver does not count for this
    // one.
    std::memset(&q, 0, sizeof q);
    SetRequest(kTagMode);
    q.w[kMsgReceiver] = receiver;
    HostSendMessage(&q);
    if (q.w[kMsgFound] != 0) return;
  }
}

ObjectRef UserAircraft() {
  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  g_flyParameters.aircraft = aircraft;
  return aircraft;
}

}  // namespace

const char* TransponderModeName(int state) {
  static const char* const kNames[] = {"Off", "Standby", "Mode A", "Mode C"};
  return state >= 0 && state < 4 ? kNames[state] : kNames[0];
}

void UpdateFlyParameters() {
  platform::AssertHostThread();
  if (HostUserAircraftReady() == 0) return;
  CFlyParameters& p = g_flyParameters;
  ObjectRef aircraft = UserAircraft();
  // The query still names the receiver used for the former aircraft, so the lookup has to come
  // before ReadTransponder.
  if (aircraft != g_atcState.knownAircraft) {
    LookUpReceiver();
    g_atcState.knownAircraft = aircraft;
  }
  p.transponderMode = ReadTransponder();
  p.transponderCode = HostGetRadioValue(&aircraft, kRadioTransponder, 1, 0);

  SPosition position{};
  HostGetObjectPosition(&aircraft, &position);
  p.position = position;
  p.latitude = float(position.lat * kArcSecondsToDegrees);
  p.longitude = float(position.lon * kArcSecondsToDegrees);
  // 350 degrees becomes -10.
  if (p.longitude > 180) p.longitude = -(360 - p.longitude);
  p.altitude = float(position.alt - g_pluginState.altitudeCorrection);

  SpeedRecord speed{};
  HostGetObjectSpeed(&aircraft, &speed);
  float feetPerSecond = speed.speed < 0 ? 0.0f : speed.speed;
  p.groundSpeed = feetPerSecond * kFeetPerSecondToKnots;

  FrequencyText();  // one more look at COM 1
}

char ReadTransponder() {
  platform::AssertHostThread();
  HostMessage& q = Query();
  if (q.w[kMsgFound] == 0) LookUpReceiver();

  SetRequest(kTagMode);
  HostSendMessage(&q);
  int32_t mode = AnswerValue();

  SetRequest(kTagReply);
  HostSendMessage(&q);
  int32_t reply = AnswerValue();

  // Mode and reply are already copied out, so the lookup may overwrite the query; it prepares the
  // next read.
  if (q.w[kMsgFound] == 0) LookUpReceiver();

  int state;
  char letter;
  switch (mode) {
    case 0:
      state = 0;
      letter = 'S';
      break;
    case 5:
      state = 2;
      letter = 'N';
      break;
    case 6:
      state = 3;
      letter = 'N';
      break;
    default:
      state = 1;
      letter = 'S';
      break;
  }
  if (state != g_atcState.transponderState) {
    g_atcState.transponderState = state;
    if (g_onTransponderStateChanged) g_onTransponderStateChanged();
  }
  // Modes 5 and 6 give 'Y' with a nonzero reply and 'N' without; the others give 'S' whatever the
  // reply is.
  return reply != 0 && letter == 'N' ? 'Y' : letter;
}

float TrackComFrequency() {
  platform::AssertHostThread();
  ObjectRef aircraft = UserAircraft();
  float f = float(RoundTo(HostGetRadioValue(&aircraft, kRadioCom1, 1, 0), 2));
  if (f == g_atcState.lastComFrequency) return f;
  CFlyParameters& p = g_flyParameters;
  if (p.comTrackingArmed == 1) {
    // Stored before tuning, so that the same frequency does not count as a change again.
    g_atcState.lastComFrequency = f;
    if (const CATC* controller = g_atcList.FindATCByFrequency(f)) TuneATC(controller, false);
  } else {
    // The change our own SetComFrequency caused: re-arm without tuning.
    p.comTrackingArmed = 1;
    g_atcState.lastComFrequency = f;
  }
  return f;
}

void SetComFrequency(float frequency) {
  platform::AssertHostThread();
  ObjectRef aircraft = UserAircraft();
  const float wanted = float(RoundTo(frequency, 2));
  // Tracking is disarmed only for a change that will be seen: were the
  // radio already there, the pilot's next dial would merely re-arm it.
  if (float(RoundTo(HostGetRadioValue(&aircraft, kRadioCom1, 1, 0), 2)) == wanted) {
    g_atcState.lastComFrequency = wanted;
    return;
  }
  // When the radio goes from 118.0 to 122.8, the next TrackComFrequency sees the change, stores
  // 122.8 and arms tracking again without calling TuneATC.
  g_flyParameters.comTrackingArmed = 0;
  HostSetRadioValue(&aircraft, kRadioCom1, 1, wanted);
}

void TuneATC(const CATC* record, bool setRadio) {
  platform::AssertHostThread();
  if (!record) return;
  // The record may live in the list; keep what is needed before anything runs.
  const CATC controller = *record;
  if (setRadio) SetComFrequency(controller.frequency);

  if (std::strcmp(controller.callsign, "UNICOM_CTR") == 0) {
    SwitchTeamSpeakToUnicom();
  } else {
    if (!QueueIfConnected(
            NewPacket(wire::AtisRequest(g_identity.callsign, controller.callsign)).release()))
      return;
    g_atcWindow.atisRequested = true;
    AwaitAtisFrom(controller.callsign);
  }

  g_atcWindow.tunedATC = controller;
  g_atcWindow.tunedLeft = false;
  char line[160];
  std::snprintf(line, sizeof line, "====> switched to %s on %.3f (expect ATIS)",
                controller.callsign, double(controller.frequency));
  ShowMessage(line);
  if (g_onControllerTuned) g_onControllerTuned(controller.frequency);
}

// Gives the digits without the leading 1 and the point: 122.8 is formatted as "122.800", and "22"
// and "800" make "22800". It goes through TrackComFrequency, so asking for the text can also tune
// a controller.
CTextString FrequencyText() {
  float f = TrackComFrequency();
  CTextString formatted;
  formatted.AssignNumber(double(f), "%.3f");
  CTextString text = formatted.Mid(1, 2);
  text += formatted.Mid(4, 3);
  return text;
}

// Rounds halves away from zero by working on the absolute value: -2.346 to 2 decimals splits into
// 2 and 34.6, the 34 goes up to 35, and the sign returns for -2.35.
double RoundTo(double value, int decimals) {
  double a = std::fabs(value);
  double whole = std::trunc(a);
  double scale = std::pow(10.0, decimals);
  double scaled = (a - whole) * scale;
  double digits = std::trunc(scaled);
  if (scaled - digits >= 0.5) digits += 1;
  double result = whole + digits / scale;
  return value < 0 ? -result : result;
}

void AnswerComQuery(const std::string& sender) {
  platform::AssertHostThread();
  CTextString frequency("1");
  frequency += FrequencyText();
  frequency.Insert(3, CTextString("."));
  QueueIfConnection(
      NewPacket(wire::ComAnswer{g_identity.callsign, sender, frequency.Text()}).release());
}
