#include "atc/Atis.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "atc/VoiceSwitch.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "platform/HostThread.h"
#include "plugin/Fence.h"
#include "plugin/History.h"
#include "text/UpperCase.h"

namespace {

struct AtisBlock {
  std::string controller;  // upper-cased
  std::vector<std::string> lines;
  size_t notShown = 0;  // text lines beyond kMaxAtisLines
  std::string logoff;
  bool fresh = true;  // a line came since the last upkeep step
};

// What one connection awaits: the controllers asked and their open blocks.
// A controller's block is shown once; then it is no longer awaited.
struct AtisState {
  uint32_t connection = 0;
  std::vector<std::string> awaited;  // upper-cased, oldest first
  std::vector<AtisBlock> open;
};
AtisState s_atis;

// The functions below come through here instead of using s_atis directly, so that OfThisConnection
// sees the state before they do.
AtisState& State() { return OfThisConnection(s_atis); }

void Show(const AtisBlock& block, bool complete) {
  ShowMessage(("ATIS of " + block.controller + (complete ? "" : " (incomplete)")).c_str());
  for (const std::string& line : block.lines) ShowMessage(line.c_str());
  if (block.notShown > 0)
    ShowMessage(("(" + std::to_string(block.notShown) + " more ATIS lines not shown)").c_str());
  if (!block.logoff.empty()) ShowMessage(("Expected logoff: " + block.logoff).c_str());
}

// Shows the block and lets its controller go.
void Close(AtisState& state, size_t index, bool complete) {
  // Moved out first, since the erase below destroys the slot while the controller's name is still
  // needed for the awaited list and for Show.
  const AtisBlock block = std::move(state.open[index]);
  state.open.erase(state.open.begin() + long(index));
  state.awaited.erase(std::remove(state.awaited.begin(), state.awaited.end(), block.controller),
                      state.awaited.end());
  Show(block, complete);
}

void Take(const std::string& controller, const std::string& kind, const std::string& text) {
  AtisState& state = State();
  // Lines nobody asked for stop here, and so does anything that arrives after the "E" line.
  if (std::find(state.awaited.begin(), state.awaited.end(), controller) == state.awaited.end())
    return;
  auto found = std::find_if(state.open.begin(), state.open.end(),
                            [&](const AtisBlock& b) { return b.controller == controller; });
  if (found == state.open.end()) {
    state.open.push_back(AtisBlock{controller, {}, 0, {}, true});
    found = state.open.end() - 1;
  }
  AtisBlock& block = *found;
  block.fresh = true;
  if (kind == "V") {
    // The voice room, read as the tuned controller's first private reply.
    SwitchVoiceOnAtisReply(controller, text);
  } else if (kind == "T") {
    // Of 33 text lines, 30 are kept and notShown ends at 3.
    if (block.lines.size() < kMaxAtisLines)
      block.lines.push_back(text);
    else
      ++block.notShown;
  } else if (kind == "Z") {
    block.logoff = text;
  } else if (kind == "E") {
    // Close erases the block, so the reference to it is dead after this call.
    Close(state, size_t(found - state.open.begin()), true);
  }
}

}  // namespace

void handleCR(const wire::ClientResponseView& line) {
  Fenced("*****> handleCR - Corvalink: Exception caught. Notify author.", [&line] {
    platform::AssertHostThread();
    const std::string sender = UpperCase(std::string(line.Sender()));
    if (line.Addressee() != g_identity.callsign) return;
    if (line.Query() != "ATIS") return;  // "C?" and other answers are not for us
    const std::string kind(line.AtisKind());
    const std::string text = line.HasAtisText() ? std::string(line.AtisText()) : std::string();
    Take(sender, kind, text);
  });
}

void AwaitAtisFrom(const std::string& controller) {
  if (controller.empty()) return;
  AtisState& state = State();
  const std::string name = UpperCase(controller);
  if (std::find(state.awaited.begin(), state.awaited.end(), name) != state.awaited.end()) return;
  if (state.awaited.size() >= kMaxAtisAwaited) {
    // Copied, because the name is still needed to find the open block after the erase has removed
    // it from the list.
    const std::string oldest = state.awaited.front();
    state.awaited.erase(state.awaited.begin());
    state.open.erase(std::remove_if(state.open.begin(), state.open.end(),
                                    [&](const AtisBlock& b) { return b.controller == oldest; }),
                     state.open.end());
  }
  state.awaited.push_back(name);
}

void ShowStaleAtis() {
  AtisState& state = State();
  // Runs from the end, as Close erases entry i and the ones still to visit keep their index. A
  // block that got a line since the last step only loses its fresh mark here; if the next step
  // finds it still unmarked, it is shown.
  for (size_t i = state.open.size(); i-- > 0;) {
    if (state.open[i].fresh)
      state.open[i].fresh = false;
    else
      Close(state, i, false);
  }
}
