#include "host/CommandTable.h"

#include "host/ExpectChecks.h"

namespace flyhost {

namespace {
using R = CommandRunner;
using W = Word;
// For rows that name no word kinds. Rows that name fewer than three, such as close with just a
// window, get the same zero value in the places left over, so that value of Word has to go on
// meaning "no kind".
constexpr std::array<Word, 3> kNoWords{};
}  // namespace

const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> table = {
      {"menu",
       "<menu title> <item title>",
       "choose an item of the menu bar",
       "menu Plugins CorvaLink",
       &R::Menu,
       {W::kBarMenu, W::kBarItem},
       ""},
      {"key", "<code> <modifiers>", "a key command", "key 68 3", &R::Key, kNoWords, ""},
      {"choose",
       "<window> <menu> <item> (four-character codes)",
       "choose a window's menu item",
       "choose cvMN cnmn conn",
       &R::Choose,
       {W::kWindow, W::kMenu, W::kMenuItem},
       ""},
      {"type",
       "<window> <control> [+]<text...>",
       "type into a field (no event); a leading + appends to its text",
       "type cvCN csgn ABC123",
       &R::Type,
       {W::kWindow, W::kControl, W::kFieldText},
       "",
       KindBit(ControlKind::Text)},
      {"enter",
       "<window> <control> [+]<text...>",
       "type into a field and press Enter; a leading + appends to its text",
       "enter cvMN text .atis EDDF_ATIS",
       &R::Enter,
       {W::kWindow, W::kControl, W::kFieldText},
       "  enter cvMN text +hello   appends \"hello\" to what the field holds, then Enter\n"
       "  (\"+...\" in quotes is typed as it stands)",
       KindBit(ControlKind::Text)},
      {"click",
       "<window> <control>",
       "press a button",
       "click cvCN okBn",
       &R::Click,
       {W::kWindow, W::kControl},
       "",
       KindBit(ControlKind::Button)},
      {"check",
       "<window> <control> on|off",
       "tick or untick a check box",
       "check cvMN iP2P on",
       &R::CheckBox,
       {W::kWindow, W::kControl},
       "",
       KindBit(ControlKind::Check) | KindBit(ControlKind::Radio)},
      {"radio",
       "<window> <control>",
       "pick a radio button",
       "radio cvMN vAut",
       &R::Radio,
       {W::kWindow, W::kControl},
       "",
       KindBit(ControlKind::Radio)},
      {"select",
       "<window> <popup> <item id | index | \"text\">",
       "pick a pop-up item by its id, index or text",
       "select cvMN mp__ mp20",
       &R::Select,
       {W::kWindow, W::kControl, W::kPopupItem},
       "",
       KindBit(ControlKind::Popup)},
      {"pick",
       "<window> <list> <line>|<cell text>",
       "select a list line, by number (from 0) or by a cell's text",
       "pick cvAC list B738",
       &R::Pick,
       {W::kWindow, W::kControl, W::kCell},
       "",
       KindBit(ControlKind::List)},
      {"value",
       "<window> <control> <number>",
       "set a value control",
       "value cvPS sFrq 500",
       &R::Value,
       {W::kWindow, W::kControl},
       "",
       KindBit(ControlKind::Value)},
      {"close", "<window>", "close a window", "close cvTC", &R::Close, {W::kWindow}, ""},
      {"minimize",
       "<window>",
       "minimize a window",
       "minimize cvMN",
       &R::Minimize,
       {W::kWindow},
       ""},
      {"resize", "<window>", "resize a window", "resize cvMN", &R::Resize, {W::kWindow}, ""},
      {"raise",
       "<window>",
       "bring a window to the front",
       "raise cvMN",
       &R::Raise,
       {W::kWindow},
       ""},
      {"fly", "[lat <deg>] [lon <deg>] [alt <ft>] [hdg <deg>] [spd <kt>] [vs <fpm>]",
       "move the own aircraft (any of the items)", "fly lat 50.03 lon 8.57 alt 3500 hdg 90 spd 120",
       &R::Fly, kNoWords, ""},
      {"com1", "<MHz>", "tune COM 1", "com1 122.800", &R::Com1, kNoWords, ""},
      {"xpdr", "<code> <mode> [reply 0|1]", "set the transponder code and mode", "xpdr 7000 6",
       &R::Xpdr, kNoWords, ""},
      {"audio", "[mic <file> | speaker <file> | setup full|half|runsetup | none]",
       "show or set the voice device", "audio mic tone.wav", &R::Audio, kNoWords,
       "  audio tone <wav> <hz> <seconds>   write a sine tone for a microphone"},
      {"clock", "<HH:MM> (sim time of day)", "show or set the sim time of day", "clock 23:55",
       &R::Clock, kNoWords, "  clock alone shows the time"},
      {"plan",
       "[clear | departure <ident> | destination <ident> | waypoint <kind> <ident> <alt ft> "
       "<speed kt>]",
       "show or change flyhost's flight plan", "plan departure EDDF", &R::Plan, kNoWords,
       "  kinds 2 and 3 carry their identifier into the route; the second waypoint gives\n"
       "  cruise altitude and speed"},
      {"wait", "<seconds> (at most a day)", "let the frames run", "wait 2", &R::Wait, kNoWords, ""},
      {"frames", "<count>", "run so many frames at once", "frames 30", &R::Frames, kNoWords, ""},
      {"timeout", "<seconds> (at most a day)", "how long an expect waits (10 s at start)",
       "timeout 20", &R::SetTimeoutCmd, kNoWords, ""},
      {"expect",
       ExpectUsageWords(),
       "check the state; waits up to the time-out",
       "expect history \"Connected\"",
       &R::Expect,
       {W::kCheck},
       ExpectDetails()},
      {"status", "", "the aircraft, radios, windows, traffic, MERU and the last history lines",
       "status", &R::Status, kNoWords, ""},
      {"show",
       "<window> [<control>]",
       "a window's controls, or one control in full",
       "show cvMN hist",
       &R::Show,
       {W::kWindow, W::kControl},
       ""},
      {"windows", "", "the open windows", "windows", &R::ListWindows, kNoWords, ""},
      {"traffic", "", "the traffic objects", "traffic", &R::ListTraffic, kNoWords, ""},
      {"history", "", "the main window's history lines", "history", &R::ListHistory, kNoWords, ""},
      {"map", "", "the live map's address (the main window's Help menu item)", "map",
       &R::MapAddress, kNoWords, ""},
      {"weather", "", "the METAR weather and the fifteen wind bands", "weather", &R::ShowWeather,
       kNoWords, ""},
      {"setting",
       "<section> <key> <text>",
       "write a value of the settings store",
       "setting Corvalink Callsign ABC123",
       &R::Setting,
       {W::kSection, W::kKey},
       ""},
      {"help",
       "[<command> | <window>]",
       "the commands, a command's usage, a window's codes",
       "help cvMN",
       &R::HelpCmd,
       {W::kTopic},
       ""},
      {"quit", "", "end flyhost", "quit", &R::Quit, kNoWords, ""},
      {"abort", "", "end flyhost at once with SIGKILL, as a crashed simulator ends", "abort",
       &R::Abort, kNoWords, ""},
  };
  return table;
}

// Gives a pointer into the static table, which the caller must not free, or null for an unknown
// name.
const CommandEntry* FindCommand(const std::string& name) {
  // Compares whole names, with upper and lower case distinct: Quit does not find quit, and neither
  // does qui. The first match wins, so a second row with the same name would never be reached.
  for (const CommandEntry& entry : Commands())
    if (name == entry.name) return &entry;
  return nullptr;
}

std::string Usage(const CommandEntry& entry) {
  // Looks at the first character to see whether there are arguments. Thus close gives "usage:
  // close <window>", and quit gives "usage: quit (no arguments)".
  std::string args = *entry.args ? entry.args : "(no arguments)";
  return std::string("usage: ") + entry.name + " " + args;
}

// Lets a command method ask for its usage by name instead of keeping its own copy, so the message
// follows the table when a row changes.
std::string UsageOf(const std::string& name) {
  const CommandEntry* entry = FindCommand(name);
  // An unknown name still gives a readable line: foo becomes "usage: foo", without arguments. The
  // caller therefore needs no null check, unlike with FindCommand.
  return entry ? Usage(*entry) : "usage: " + name;
}

}  // namespace flyhost
