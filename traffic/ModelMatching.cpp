#include "traffic/ModelMatching.h"

#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "net/Connection.h"
#include "net/Identity.h"
#include "plugin/Fence.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/Log.h"
#include "platform/Time.h"
#include "plugin/HostApi.h"
#include "text/FixedText.h"
#include "traffic/PilotList.h"
#include "traffic/ModelTable.h"

namespace {

// CreatePeerAircraft skips the five characters of "cvmd/" by a fixed offset to get the bare file
// name, so a change of folder here must change that offset too.
constexpr const char* kPeerFallbackModel = "cvmd/_C172.cvx";
constexpr const char* kClassicPrefix = "#CV";
constexpr const char* kRelayedPrefix = "#SB";

// A server's "$ER" 4 does not name the line it refuses, and other lines may
// go out before it comes: each "#CV" line sent is kept (when it went) until
// a refusal is matched to it, the oldest first as the server reads them in
// order. One that long had no refusal was taken.
constexpr uint32_t kRefusalWaitMs = 30000;
constexpr size_t kMaxUnrefused = 512;

// The type exchange of one connection: which prefix it speaks, and the
// "#CV" lines that may still be refused.
struct TypeExchange {
  uint32_t connection = 0;
  bool relayedPrefix = false;
  // A "#CV" line came in: this server relays them, and refuses none.
  bool classicRelayed = false;
  std::deque<uint32_t> classicUnrefused;  // tick counts, oldest first
};
// Reach this through Exchange(), which ties it to the current connection; direct use could see the
// counts of an earlier one.
TypeExchange s_exchange;

// The state of the current connection; a new connection starts on "#CV".
TypeExchange& Exchange() { return OfThisConnection(s_exchange); }

template <typename Message>
void Queue(const Message& message) {
  QueueTypeExchangeLine(NewPacket(message).release());
}

void AnswerType(const char* prefix, const std::string& sender) {
  const char* own = g_modelTable.csl;
  std::string type = own[0] ? std::string("~") + own : std::string("C172");
  Queue(wire::TypeAnswer{prefix, g_identity.callsign, sender, EngineDigit(), type});
}

// Asks again every network pilot whose type has not come yet.
void AskUnansweredPilots() {
  std::vector<std::string> callsigns;
  {
    platform::Lock lock(g_pilotList.Lock());
    for (int32_t i = 0; i < g_pilotList.Count(); ++i) {
      const CPilot* pilot = g_pilotList.At(i);
      if (pilot && !pilot->IsPeer() && !pilot->typeAnswered) callsigns.push_back(pilot->callsign);
    }
  }
  for (const std::string& callsign : callsigns)
    Queue(wire::TypeRequest{TypeExchangePrefix(), g_identity.callsign, callsign});
}

void ApplyAnnouncedType(const wire::TypeExchangeView& line, const std::string& sender) {
  std::string type;
  bool exact;
  {
    // Held so that the peer code cannot remove the record meanwhile.
    platform::Lock lock(g_pilotList.Lock());
    CPilot* pilot = g_pilotList.Find(RecordCallsign(sender).c_str());
    if (!pilot) return;
    pilot->typeAnswered = true;
    line.Fixed();
    std::string engine(line.Engine());
    type = line.Type();
    g_pilotList.NoteChanged(pilot);
    exact = pilot->ChangeModel(type.c_str(), engine.empty() ? '\0' : engine[0]);
  }
  if (!exact) ShowMessage(("Unknown AI type : " + type).c_str());
}

}  // namespace

bool (*g_readLowResolution)() = nullptr;

const char* TypeExchangePrefix() {
  return Exchange().relayedPrefix ? kRelayedPrefix : kClassicPrefix;
}

bool QueueTypeExchangeLine(CPacket* line) {
  if (!line) return false;
  const bool classic = std::strncmp(line->text, kClassicPrefix, 3) == 0;
  if (!QueueIfConnection(line)) return false;
  TypeExchange& exchange = Exchange();
  if (classic && !exchange.classicRelayed) {
    if (exchange.classicUnrefused.size() >= kMaxUnrefused) exchange.classicUnrefused.pop_front();
    exchange.classicUnrefused.push_back(platform::GetTickCount());
  }
  return true;
}

bool TypeRequestRefused(const std::string&) {
  TypeExchange& exchange = Exchange();
  const uint32_t now = platform::GetTickCount();
  std::deque<uint32_t>& unrefused = exchange.classicUnrefused;
  while (!unrefused.empty() && now - unrefused.front() > kRefusalWaitMs) unrefused.pop_front();
  if (unrefused.empty()) return false;  // some other line
  unrefused.pop_front();
  if (exchange.relayedPrefix) return true;  // said once already
  exchange.relayedPrefix = true;
  LogDetail(
      "This server refuses '#CV' aircraft type requests: asking the other pilots for their type "
      "with '#SB'");
  AskUnansweredPilots();
  return true;
}

bool LowResolution() { return g_readLowResolution && g_readLowResolution(); }

const char* DefaultModel(char engineDigit, bool lowRes) {
  switch (engineDigit) {
    case '0': return lowRes ? "_def_piston_acft.cvx" : "def_piston_acft.cvx";
    case '1': return lowRes ? "_def_jet_acft.cvx" : "def_jet_acft.cvx";
    case '2': return lowRes ? "_def_plannor_acft.cvx" : "def_plannor_acft.cvx";
    case '3': return lowRes ? "_def_turbin_acft.cvx" : "def_turbin_acft.cvx";
    default: return nullptr;
  }
}

bool IsSafeModelName(const char* name) {
  if (!name || !name[0]) return false;
  // Refuses two dots anywhere, so "a..b.cvx" fails as well as a step to a parent folder.
  if (std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

const char* EngineDigit() {
  // The digits agree with the cases of DefaultModel: 'P' gives "0", piston. Any other letter, or
  // an empty engine, counts as jet; "2" is never returned.
  switch (g_modelTable.engine[0]) {
    case 'J': return "1";
    case 'P': return "0";
    case 'T': return "3";
    default: return "1";
  }
}

void MapPeerModel(char* name, size_t capacity) {
  if (!name || capacity == 0) return;
  const CModelTable& w = g_modelTable;
  for (int32_t i = 0; i < w.count && i < CModelTable::kMaxRows; ++i) {
    const CModelRow& row = w.rows[i];
    if (std::strncmp(row.peerName, name, capacity) != 0) continue;
    // The first row that matches ends the search even when it replaces nothing. The local name
    // must leave room for its NUL: with a capacity of 32, at most 31 characters.
    if (std::strcmp(row.cslName, row.peerName) != 0 && !row.active &&
        std::strlen(row.cslName) < capacity)
      std::strcpy(name, row.cslName);
    return;
  }
}

void ReportMissingModel(const char* file) {
  ShowMessageOnce(std::string(file) +
                  ": the model file cannot be loaded, so pilots are shown without an aircraft.");
}

CPilot* CreatePeerAircraft(const char* callsign, const char* modelFile, const SPosition& position) {
  CPilot* pilot = new (std::nothrow) CPilot(callsign, 0);
  if (!pilot) return nullptr;
  pilot->position = position;
  std::string file = modelFile ? modelFile : "";
  bool safe = IsSafeModelName(file.c_str());

  HostObject* created = nullptr;
  // For "B738.cvx" the low-resolution "_B738.cvx" is tried first, then the full file, then the
  // fallback model. A refused name goes straight to the fallback.
  if (safe && LowResolution()) created = HostCreateObject(("cvmd\\_" + file).c_str());
  if (safe && !created) created = HostCreateObject(("cvmd\\" + file).c_str());
  std::string label = pilot->callsign;
  // The model's file name without its folder.
  CopyField(pilot->model, created ? file.c_str() : kPeerFallbackModel + 5);
  if (created) {
    std::string stem = file;
    // Removes every ".cvx", not just the last, so "B738.cvx" adds " ~B738" to the label.
    for (size_t at; (at = stem.find(".cvx")) != std::string::npos;) stem.erase(at, 4);
    label += " ~" + stem;
    CopyField(pilot->aircraftType, stem.c_str());
  } else {
    created = HostCreateObject(kPeerFallbackModel);
  }
  pilot->SetAircraft(created);
  if (pilot->HasAircraft()) {
    HostSetObjectNames(&pilot->ref, pilot->callsign, label.c_str());
    HostSetObjectPosition(&pilot->ref, &pilot->position);
    HostShowNotice(("Added P2P player : " + std::string(pilot->callsign)).c_str(), 2);
  } else {
    ReportMissingModel(kPeerFallbackModel);
  }
  return pilot;
}

namespace {

// Answered in the prefix that asked: "#CV", or "#SB" where the server
// relays only that.
void HandleTypeExchange(const char* prefix, const wire::TypeExchangeView& line) {
  Fenced("*****> handleCV - Corvalink: Exception caught. Notify author.", [&] {
    if (prefix == kClassicPrefix) {
      TypeExchange& exchange = Exchange();
      exchange.classicRelayed = true;
      exchange.classicUnrefused.clear();
    }
    std::string sender(line.Sender());
    std::string_view addressee = line.Addressee();
    std::string_view kind = line.Kind();
    if (!IsUsOrAll(addressee)) return;
    if (kind == "PIR") {
      AnswerType(prefix, sender);
    } else if (kind == "PI") {
      Fenced("handleMultiplayerType: CorvaLink exception handled.",
             [&] { ApplyAnnouncedType(line, sender); });
    } else if (kind == "VIR") {
      Queue(wire::VoiceAnswer{prefix, g_identity.callsign, sender});
    }
  });
}

}  // namespace

void handleCV(const wire::TypeExchangeView& line) { HandleTypeExchange(kClassicPrefix, line); }

void handleSB(const wire::TypeExchangeView& line) { HandleTypeExchange(kRelayedPrefix, line); }
