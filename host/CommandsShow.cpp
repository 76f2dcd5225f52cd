// The console's printing commands (show, windows, traffic, history) and
// `help`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Host.h"
#include "host/PluginLink.h"
#include "hostapi/HostCodes.h"

namespace flyhost {

// Works on a snapshot of the window: with a control's code it prints that control alone, in the
// longer form of DescribeControl, otherwise the window's heading and a description of each
// control.
CommandRunner::Result CommandRunner::Show(const Args& a) {
  uint32_t w, c = 0;
  if (a.size() < 2 || a.size() > 3 || !ParseCode(a[1].text, &w) ||
      (a.size() == 3 && !ParseCode(a[2].text, &c)))
    return Fail(UsageOf("show"));
  auto window = Host::Get().windows.Snapshot(w);
  if (!window) return Fail("window " + a[1].text + " is not open");
  if (a.size() == 3) {
    for (auto& control : window->controls)
      if (control.id == c) {
        Print(DescribeControl(control, true));
        return Ok();
      }
    return Fail("window " + a[1].text + " has no control " + a[2].text);
  }
  std::ostringstream out;
  out << "window " << CodeText(window->id) << ' ' << Quote(window->title) << " file "
      << window->file << " owner " << window->owner << (window->minimized ? " minimized" : "");
  for (auto& control : window->controls) out << '\n' << DescribeControl(control, false);
  // Printed as one text, so output events from other threads cannot split it.
  Print(out.str());
  return Ok();
}

CommandRunner::Result CommandRunner::ListWindows(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf(a[0].text));
  auto& windows = Host::Get().windows;
  auto open = windows.OpenWindows();
  // An empty list is still a success; the loop below then has nothing to do.
  if (open.empty()) Print("no window is open");
  uint32_t top = windows.TopWindow();
  for (uint32_t id : open) {
    auto w = windows.Snapshot(id);
    // The list and the snapshot are two separate calls, so a code from the list may have no window
    // by now; it is skipped.
    if (!w) continue;
    Print(CodeText(id) + "  " + Quote(w->title) + "  owner " + std::to_string(w->owner) +
          (w->minimized ? "  minimized" : "") + (id == top ? "  (top)" : ""));
  }
  return Ok();
}

CommandRunner::Result CommandRunner::ListTraffic(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf(a[0].text));
  auto traffic = Host::Get().world.Traffic();
  Print(std::to_string(traffic.size()) + " traffic object(s)");
  for (auto& t : traffic) {
    char line[768];
    // Positions are stored in seconds of arc and angles in radians, and both are printed in
    // degrees: a latitude of 162000 reads 45.00000. Longitude stays as stored here, without the
    // change to negative west that status makes. A line longer than the buffer is cut off.
    std::snprintf(line, sizeof line,
                  "  %s %s  %s  lat %.5f lon %.5f alt %.0f  pitch %.1f hdg %.1f bank %.1f"
                  "  motion %.1f %.1f %.1f  speed %.1f  velocity %.1f %.1f %.1f",
                  Quote(t.name).c_str(), Quote(t.label).c_str(), t.model.c_str(),
                  t.position.lat / 3600, t.position.lon / 3600, t.position.alt,
                  t.orientation.x * 180 / kPi, t.orientation.y * 180 / kPi,
                  t.orientation.z * 180 / kPi, t.motion.x, t.motion.y, t.motion.z, t.speed,
                  t.velocity.x, t.velocity.y, t.velocity.z);
    Print(line);
  }
  return Ok();
}

CommandRunner::Result CommandRunner::ListHistory(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf(a[0].text));
  auto history = Host::Get().windows.ControlSnapshot(kMainWindow, kHistory);
  if (!history) return Fail("the main window cvMN is not open");
  // Numbers start at 0, the same count that pick takes. A line without cells prints as its number
  // alone.
  for (size_t i = 0; i < history->lines.size(); ++i)
    Print(std::to_string(i) + ": " + (history->lines[i].empty() ? "" : history->lines[i][0]));
  return Ok();
}

// The live map's menu item, then its answer: the address, or why there is none.
CommandRunner::Result CommandRunner::MapAddress(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf(a[0].text));
  auto& windows = Host::Get().windows;
  if (!windows.IsOpen(kMainWindow)) return Fail("the main window cvMN is not open");
  if (!windows.HasMenuItem(kMainWindow, kHelpMenu, kLiveMapItem))
    return Fail("the main window has no live map item");
  // Taken before the menu event, so an answer from an earlier call is not mistaken for this one.
  const size_t before = Host::Get().output.Count();
  // No frame is run afterwards, so the answer is found only if the plug-in writes its history line
  // during this call. The line becomes an output event through the cell observer set in the
  // runner's constructor.
  link_.WindowEvent(OwnerOf(kMainWindow), kMainWindow, kHelpMenu, kEventSelect, kLiveMapItem);
  size_t first = 0;
  const std::vector<OutputEvent> events = Host::Get().output.Events(&first);
  const std::string prefix = "Live map: ";
  // Event numbers run on over the whole session, and first is the number of the oldest event in
  // the vector. With before at 130 and first at 100 the search starts at events[30]; when first is
  // already past before, it starts at the oldest one there is.
  for (size_t i = std::max(before, first); i < first + events.size(); ++i) {
    const OutputEvent& e = events[i - first];
    if (e.kind != OutputEvent::Kind::History || e.text.compare(0, prefix.size(), prefix) != 0)
      continue;
    Print("map: " + e.text.substr(prefix.size()));
    return Ok();
  }
  return Fail("the plug-in did not say where the live map is");
}

namespace {

constexpr uint32_t kSessionWindow = FourCC("cvPS");
constexpr uint32_t kSessionStatus = FourCC("stLb");
constexpr uint32_t kSessionPlayers = FourCC("plaL");
constexpr uint32_t kMainFrequency = FourCC("aFrq");
constexpr uint32_t kMainTransponder = FourCC("modT");
constexpr uint32_t kMainRange = FourCC("mp__");
constexpr size_t kStatusHistoryLines = 5;

// The text a control of an open window shows, quoted; "-" when it has none.
std::string ShownIn(const Window& w, uint32_t control) {
  // The first control with the code decides.
  for (const flyhost::Control& c : w.controls)
    if (c.id == control) return Quote(ShownText(c));
  return "-";
}

bool Starts(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// What the plug-in told the pilot last of the connection, the tuned
// controller and the live map: the host sees the plug-in only through what
// it shows.
struct Told {
  bool connected = false;
  std::string network = "not connected";
  std::string controller, frequency;
  std::string map = "not told yet ('map' asks)";
};

Told WhatThePluginTold(const std::vector<std::string>& history) {
  static const char kConnected[] = "Connected to ", kSwitched[] = "====> switched to ";
  Told told;
  for (const std::string& line : history) {
    if (Starts(line, kConnected)) {
      told.connected = true;
      told.network = "connected to " + line.substr(sizeof kConnected - 1);
    } else if (Starts(line, "Disconnected from standard network") ||
               Starts(line, "Connection to the server was lost") ||
               Starts(line, "FAILED TO CONNECT")) {
      told.connected = false;
      told.network = "not connected (" + line.substr(0, 40) + (line.size() > 40 ? "...)" : ")");
    } else if (Starts(line, kSwitched)) {
      std::istringstream words(line.substr(sizeof kSwitched - 1));
      std::string on;
      words >> told.controller >> on >> told.frequency;
    } else if (!told.controller.empty() && Starts(line, (told.controller + " moved to ").c_str())) {
      std::string rest = line.substr(told.controller.size() + std::strlen(" moved to "));
      told.frequency = rest.substr(0, rest.find(','));
    } else if (Starts(line, "Live map: http")) {
      told.map = line.substr(std::strlen("Live map: "));
    }
  }
  return told;
}

}  // namespace

// A glance at everything a pilot would look at, in a few lines.
CommandRunner::Result CommandRunner::Status(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf(a[0].text));
  Host& host = Host::Get();
  UserAircraft user = host.world.User();
  double heading = std::fmod(user.orientation.y * 180 / kPi, 360.0);
  if (heading < 0) heading += 360;
  // The host counts longitudes 0 to 360 east; a pilot reads west as negative.
  double lon = user.position.lon / 3600;
  if (lon > 180) lon -= 360;
  char line[256];
  std::snprintf(line, sizeof line,
                "aircraft  lat %.5f lon %.5f  alt %.0f ft  hdg %03.0f  spd %.0f kt  vs %.0f fpm",
                user.position.lat / 3600, lon, user.position.alt, heading, user.speedKnots,
                user.verticalSpeedFpm);
  std::string text = line;
  std::snprintf(line, sizeof line, "radio     COM 1 %.3f  transponder %04.0f mode %d", user.com1,
                user.transponderCode, user.transponderMode);
  text += std::string("\n") + line;

  auto& windows = host.windows;
  std::string open;
  uint32_t top = windows.TopWindow();
  for (uint32_t id : windows.OpenWindows()) {
    auto w = windows.Snapshot(id);
    if (!w) continue;
    open += (open.empty() ? "" : ", ") + CodeText(id) + " " + Quote(w->title) +
            (id == top ? " (top)" : "") + (w->minimized ? " (minimized)" : "");
  }
  std::vector<std::string> lines;
  for (const OutputEvent& e : host.output.Events())
    if (e.kind == OutputEvent::Kind::History) lines.push_back(e.text);
  const Told told = WhatThePluginTold(lines);
  std::string network = told.network, callsign;
  if (!told.connected && host.settings.ReadString("Corvalink", "Callsign", callsign))
    network += "  callsign " + callsign;
  text += "\nnetwork   " + ConsoleText(network, false);
  text += "\ntuned     " + (told.controller.empty()
                                ? std::string("none")
                                : ConsoleText(told.controller + " on " + told.frequency, false));
  text += "\nmap       " + ConsoleText(told.map, false);
  text += "\nwindows   " + (open.empty() ? std::string("none open") : open);
  if (auto main = windows.Snapshot(kMainWindow))
    text += "\nmain      COM 1 " + ShownIn(*main, kMainFrequency) + "  transponder " +
            ShownIn(*main, kMainTransponder) + "  traffic range " + ShownIn(*main, kMainRange);
  text += "\ntraffic   " + std::to_string(host.world.Traffic().size()) + " object(s)";
  // The session window is where the plug-in says what its session does.
  if (auto session = windows.Snapshot(kSessionWindow)) {
    std::string players;
    for (const flyhost::Control& c : session->controls)
      if (c.id == kSessionPlayers)
        for (const auto& cells : c.lines)
          if (!cells.empty()) players += (players.empty() ? "" : ", ") + cells[0];
    text += "\nMERU      " + ShownIn(*session, kSessionStatus) + "  players " +
            (players.empty() ? std::string("none") : players);
  }
  text += "\nhistory   " + std::to_string(lines.size()) + " line(s)";
  for (size_t i = lines.size() > kStatusHistoryLines ? lines.size() - kStatusHistoryLines : 0;
       i < lines.size(); ++i)
    text += "\n  " + ConsoleText(lines[i], false);
  Print(text);
  return Ok();
}

// Built from the command table on each call, so a new entry there shows up without a change here.
std::string CommandRunner::Help() {
  std::string text =
      "commands (codes are four characters, e.g. cvMN; \"quotes\" keep blanks; # comments):";
  for (const CommandEntry& entry : Commands()) {
    std::string name = entry.name;
    // Help texts line up in a column: fly is followed by seven blanks. A name of ten characters or
    // more still gets one blank.
    text += "\n  " + name + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') + entry.help;
  }
  return text + "\n'help COMMAND' shows its usage, 'help WINDOW' (e.g. help cvMN) its codes";
}

namespace {

// A window as `help WINDOW` lists it: each control with its text, each menu
// and pop-up with its items, each list with its columns.
std::string DescribeWindowCodes(const Window& w) {
  std::ostringstream out;
  out << "window " << CodeText(w.id) << ' ' << Quote(w.title) << " (" << w.file << ")";
  for (const Control& c : w.controls) {
    out << "\n  " << ControlKindName(c.kind) << ' ' << CodeText(c.id);
    // A list is shown by its column titles instead of its contents. A menu without a text of its
    // own gets no empty quotes.
    if (c.kind == ControlKind::List) {
      for (const ListColumn& column : c.columns) out << ' ' << Quote(column.title);
    } else if (c.kind != ControlKind::Menu || !c.text.empty()) {
      // A Text control in state 1 is listed with an empty text in place of what it holds.
      out << ' ' << Quote(c.kind == ControlKind::Text && c.state == 1 ? "" : ShownText(c));
    }
    for (const Item& item : c.items)
      out << "\n      " << CodeText(item.id) << ' ' << Quote(item.text);
  }
  return out.str();
}

// A window that is not open, from its file in the root.
bool FindWindowFile(uint32_t id, Window* out) {
  for (Window& w : RootWindowFiles())
    if (w.id == id) {
      *out = std::move(w);
      return true;
    }
  return false;
}

}  // namespace

CommandRunner::Result CommandRunner::HelpCmd(const Args& a) {
  if (a.size() == 1) {
    Print(Help());
    return Ok();
  }
  if (a.size() != 2) return Fail(UsageOf("help"));
  const std::string& topic = a[1].text;
  // Commands come before windows, so a window whose code spells a command's name, such as show or
  // plan, cannot be reached by this form.
  if (const CommandEntry* entry = FindCommand(topic)) {
    std::string text = Usage(*entry) + "\n  " + entry->help + "\n  e.g. " + entry->example;
    // An empty string marks an entry without details; the pointer itself must not be null, as it
    // is read here.
    if (*entry->details) text += std::string("\n") + entry->details;
    Print(text);
    return Ok();
  }
  uint32_t id;
  if (ParseCode(topic, &id)) {
    // An open window is described as it stands now; its file is read only when it is not open.
    if (auto open = Host::Get().windows.Snapshot(id)) {
      Print(DescribeWindowCodes(*open));
      return Ok();
    }
    Window closed;
    if (FindWindowFile(id, &closed)) {
      Print(DescribeWindowCodes(closed) + "\n(not open)");
      return Ok();
    }
  }
  // Also reached by a topic of four characters that is neither a command nor the code of a window
  // found open or on disk.
  return Fail("help: no command or window " + Quote(topic) + " (try 'help')");
}

}  // namespace flyhost
