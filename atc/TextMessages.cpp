#include "atc/TextMessages.h"

#include <cstring>
#include <string>

#include "atc/ATC.h"
#include "atc/VoiceSwitch.h"
#include "plugin/Fence.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "text/FieldReader.h"
#include "text/UpperCase.h"

namespace {

constexpr const char* kGuardAddress = "@2150";

void Show(const std::string& line) { ShowMessage(line.c_str()); }

bool StartsWithOwnCallsign(const std::string& text) {
  return text.compare(0, std::strlen(g_identity.callsign), g_identity.callsign) == 0;
}

// The first private message of the tuned controller after its ATIS was
// asked for names the voice room; later ones (and a failed switch) are not
// looked at again.
void SwitchVoiceOnAtisReply(const std::string& sender, const std::string& text) {
  CATCWindow& window = g_atcWindow;
  if (!window.atisRequested || sender != window.tunedATC.callsign) return;
  window.atisRequested = false;
  const std::string controller = window.tunedATC.callsign;
  switch (SwitchVoiceClient(controller.c_str(), text.c_str())) {
    case 1: Show("----> switched TeamSpeak to " + sender); break;
    case 2: Show("----> switched Roger Wilco to " + sender); break;
    default: Show("****> FAILED to switch Voice Client to " + sender); break;
  }
}

void HandleFrequencyMessage(const std::string& recipient, const std::string& sender,
                            const std::string& text) {
  CFieldReader addresses(recipient.c_str(), "&");
  while (addresses.HasMore()) {
    const std::string address = addresses.Next();
    if (address == kGuardAddress) {
      Show("[ON GUARD] " + text);
      PlayAttentionSound();
      continue;
    }
    // An empty address (from "&&") has nothing to strip.
    const std::string frequency = address.empty() ? address : address.substr(1);
    if (frequency != g_atcWindow.tunedATC.frequencyText) continue;
    std::string line = sender;
    line += ": ";
    line += text;
    Show(line);
    if (StartsWithOwnCallsign(text))
      PersonalAlert();
    else
      PlayAttentionSound();
    return;
  }
}

}  // namespace

void handleTM(CPacket* packet) {
  Fenced("****> handleTM - Corvalink: Exception caught.", [&] {
    CFieldReader fields(PacketBody(*packet), ":");
    const std::string sender = UpperCase(fields.Next());
    const std::string recipient = fields.Next();
    const std::string text = fields.Rest();  // the text may hold ':' itself

    if (recipient == g_identity.callsign) {
      Show("[PRIVATE <" + sender + ">] " + text);
      PersonalAlert();
      SwitchVoiceOnAtisReply(sender, text);
    } else if (recipient == "*" || recipient == "*P") {
      Show(text);
      PlayAttentionSound();
    } else if (!recipient.empty() && recipient[0] == '@') {
      HandleFrequencyMessage(recipient, sender, text);
    } else {
      Show("[???] " + text);
      PlayAttentionSound();
    }
  });
}
