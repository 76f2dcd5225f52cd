#include "atc/TextMessages.h"

#include <cstring>
#include <string>

#include "atc/ATC.h"
#include "atc/Radio.h"
#include "atc/VoiceSwitch.h"
#include "plugin/Fence.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "text/UpperCase.h"
#include "wire/Fields.h"

namespace {

constexpr const char* kGuardAddress = "@2150";
// Classic servers send their welcome lines from this name.
constexpr const char* kServerSender = "SERVER";

void Show(const std::string& line, TalkKind kind = TalkKind::Radio,
          const std::string& partner = std::string()) {
  ShowTalk(kind, partner, line);
}

// Case counts, and a text shorter than the callsign does not match.
bool StartsWithOwnCallsign(const std::string& text) {
  return text.compare(0, std::strlen(g_identity.callsign), g_identity.callsign) == 0;
}

// A radio text shows when it is on the frequency COM 1 is on, whoever sent it:
// a controller, a pilot on air-to-air or on a frequency no controller holds.
void HandleFrequencyMessage(const std::string& recipient, const std::string& sender,
                            const std::string& text) {
  const CTextString com1 = FrequencyText();
  const wire::Fields addresses(recipient, '&');
  for (size_t i = 0; addresses.Has(i); ++i) {
    const std::string address(addresses.At(i));
    if (address == kGuardAddress) {
      Show("[ON GUARD] " + text);
      PlayAttentionSound();
      continue;
    }
    // An empty address (from "&&") has nothing to strip.
    const std::string frequency = address.empty() ? address : address.substr(1);
    if (frequency != com1.Text()) continue;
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

void handleTM(const wire::TextMessageView& line) {
  Fenced("****> handleTM - Corvalink: Exception caught.", [&] {
    const std::string sender = UpperCase(std::string(line.Sender()));
    const std::string recipient(line.Recipients());
    const std::string text(line.Text());  // the text may hold ':' itself

    if (recipient == g_identity.callsign && sender == kServerSender) {
      // The welcome at every login is no call for the pilot.
      Show("[SERVER] " + text, TalkKind::Server);
    } else if (recipient == g_identity.callsign) {
      Show("[PRIVATE <" + sender + ">] " + text, TalkKind::Private, sender);
      PersonalAlert();
      SwitchVoiceOnAtisReply(sender, text);
    } else if (recipient == "*" || recipient == "*P") {
      Show("[BROADCAST <" + sender + ">] " + text, TalkKind::Server);
      PlayAttentionSound();
    } else if (!recipient.empty() && recipient[0] == '@') {
      HandleFrequencyMessage(recipient, sender, text);
    } else {
      Show("[???] " + text, TalkKind::Server);
      PlayAttentionSound();
    }
  });
}
