#include "net/ControlReplies.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "net/Connection.h"
#include "plugin/Fence.h"
#include "net/Hooks.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Resolver.h"
#include "net/Send.h"
#include "net/Socket.h"
#include "platform/ThreadCancel.h"
#include "platform/Time.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "text/CTextString.h"
#include "wire/Texts.h"

namespace {

// Error texts of "$ER" by code; codes 4 and 9 are handled apart.
const char* const kErrorTexts[] = {
    "",
    "Error: Callsign in use",
    "Error: Invalid Callsign",
    "Error: Already Registered",
    nullptr,
    "Warning: Invalid Source Callsign",
    "Error: Invalid ID or Password",
    "Warning: No such Callsign",
    "Warning: No Flight Plan",
    nullptr,
    "Invalid protocol revision",
    "Requested level too high",
    "Too many client connected",
    "ID / Password currently suspended",
};
// 14 entries, so code 13 still has a text and 14 is reported as unknown. A new text belongs at the
// index of its code.
constexpr long kErrorCodes = sizeof kErrorTexts / sizeof kErrorTexts[0];

bool IsUs(std::string_view addressee) { return addressee == g_identity.callsign; }

// A text inside the answer's one text field: a ":" would end the field
// there and shift what follows.
std::string InField(std::string text) {
  for (char& c : text)
    if (c == ':') c = ' ';
  return text;
}

void AnswerInfo(const std::string& sender) {
  if (!g_pSocket) return;
  // Found once at connect, off the host thread (a reverse look-up can take
  // seconds, and any sender can ask).
  in_addr address = LocalAddress();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
  char numbers[20];
  std::snprintf(numbers, sizeof numbers, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
  std::string text = "PID= " + InField(g_identity.user) + " V3.1 IP=" + InField(LocalHostName()) +
                     " (" + numbers + ") FSVER=Fly!2 " + "(" + InField(g_identity.firstName) + " " +
                     InField(g_identity.lastName) + ")";
  QueueIfConnection(NewPacket(wire::TextMessage{g_identity.callsign, sender, text}).release());
}

// Seconds from the echoed local time of day (today) to now.
double SecondsSince(long hour, long minute, long second) {
  std::time_t now = std::time(nullptr);
  std::tm then = platform::LocalCalendar(now);
  then.tm_hour = int(hour);
  then.tm_min = int(minute);
  then.tm_sec = int(second);
  return std::difftime(now, std::mktime(&then));
}

}  // namespace

void handleER(const wire::ErrorView& line) {
  Fenced("handleER - Corvalink: Exception caught. Notify author.", [&] {
    line.Sender();
    line.Addressee();
    long code = line.Code();
    if (code == 4) {
      // Without a sender there is no last line to show.
      if (!g_pSender) return;
      CTextString refused = g_pSender->LastLine();
      if (g_netHooks.lineRefused && g_netHooks.lineRefused(refused.Text())) return;
      ShowMessage(refused.Text());
    } else if (code == 9) {
      if (g_netHooks.noWeatherStation) g_netHooks.noWeatherStation();
    } else if (code >= 0 && code < kErrorCodes) {
      ShowMessage(kErrorTexts[code]);
      PersonalAlert();
    } else {
      ShowMessage(("Unknown server error " + std::to_string(code)).c_str());
      PersonalAlert();
    }
  });
}

void handlePI(const wire::PingView& line) {
  Fenced("****> handlePI - Corvalink: Exception caught. Notify author.", [&] {
    wire::Pong pong;
    pong.sender = g_identity.callsign;
    pong.addressee = line.Sender();
    pong.data = line.Data();
    std::string_view addressee = line.Addressee();
    pong.timed = line.Timed();
    if (pong.timed) {
      pong.minute = line.Minute();
      pong.second = line.Second();
    }
    if (!IsUsOrAll(addressee)) return;
    if (QueueIfConnection(NewPacket(pong).release())) ShowMessage("PONG Sent");
  });
}

void handlePO(const wire::PongView& pong) {
  Fenced("****> handlePO - Corvalink: Exception caught. Notify author.", [&] {
    std::string sender(pong.Sender());
    if (!IsUs(pong.Addressee())) return;
    try {
      long hour = pong.Hour();
      if (!pong.HasMinute()) {
        ShowMessage(
            ("Receiver " + sender + " is running FS2000. PING reply is buggy there.").c_str());
        PlayAttentionSound();
        return;
      }
      long minute = pong.Minute();
      long second = pong.Second();
      CTextString line;
      line = SecondsSince(hour, minute, second);
      line += " seconds to receive PONG";
      ShowMessage(line.Text());
    } catch (...) {
      if (platform::UnwindingForCancel()) throw;
      HostShowNotice("Corvalink for FS2000 is BUGGY! Can't respond to PING properly.", 2);
    }
  });
}

void handleCQ(const wire::ClientQueryView& line) {
  Fenced("*****> handleCQ - Corvalink: Exception caught. Notify author.", [&] {
    std::string sender(line.Sender());
    if (!IsUsOrAll(line.Addressee())) return;
    std::string query(line.Query());
    if (query.compare(0, 3, "INF") == 0)
      AnswerInfo(sender);
    else if (query.compare(0, 2, "C?") == 0 && g_netHooks.comQuery)
      g_netHooks.comQuery(sender);
  });
}

void handleBangBang(const wire::RemovalView& line) {
  Fenced("*****> handle!! - Corvalink: Exception caught. Notify author.", [&] {
    std::string sender(line.Sender());
    if (!IsUs(line.Addressee())) return;
    // Without a reason the sender is named: the removal is said all the same.
    std::string reason = line.HasReason() ? std::string(line.Reason()) : sender;
    // As when the pilot disconnects: no traffic or controller of the lost
    // connection stays behind, frozen in the world.
    Disconnect();
    if (g_netHooks.connectionLost) g_netHooks.connectionLost();
    ShowMessage("Disconnected from standard network");
    ShowMessage(("You have been removed by: " + reason).c_str());
    PlayAttentionSound();
  });
}
