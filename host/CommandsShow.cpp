// The console's printing commands (show, windows, traffic, history) and the
// help text.
#include <cstdio>
#include <sstream>

#include "host/CommandSupport.h"
#include "host/Host.h"

namespace flyhost {

CommandRunner::Result CommandRunner::Show(const Args& a) {
  uint32_t w, c = 0;
  if (a.size() < 2 || a.size() > 3 || !ParseCode(a[1].text, &w) ||
      (a.size() == 3 && !ParseCode(a[2].text, &c)))
    return Fail("usage: show <window> [<control>]");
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
  Print(out.str());
  return Ok();
}

CommandRunner::Result CommandRunner::ListWindows() {
  auto& windows = Host::Get().windows;
  auto open = windows.OpenWindows();
  if (open.empty()) Print("no window is open");
  uint32_t top = windows.TopWindow();
  for (uint32_t id : open) {
    auto w = windows.Snapshot(id);
    if (!w) continue;
    Print(CodeText(id) + "  " + Quote(w->title) + "  owner " + std::to_string(w->owner) +
          (w->minimized ? "  minimized" : "") + (id == top ? "  (top)" : ""));
  }
  return Ok();
}

CommandRunner::Result CommandRunner::ListTraffic() {
  auto traffic = Host::Get().world.Traffic();
  Print(std::to_string(traffic.size()) + " traffic object(s)");
  for (auto& t : traffic) {
    char line[768];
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

CommandRunner::Result CommandRunner::ListHistory() {
  auto history = Host::Get().windows.ControlSnapshot(kMainWindow, kHistory);
  if (!history) return Fail("the main window cvMN is not open");
  for (size_t i = 0; i < history->lines.size(); ++i)
    Print(std::to_string(i) + ": " + (history->lines[i].empty() ? "" : history->lines[i][0]));
  return Ok();
}

std::string CommandRunner::Help() {
  return "commands (codes are four characters, e.g. cvMN; \"quotes\" keep blanks; # comments):\n"
         "  menu <menu title> <item title>      choose from the menu bar, e.g. menu Plugins "
         "CorvaLink\n"
         "  key <code> <modifiers>              a key command, e.g. key 68 3\n"
         "  choose <win> <menu> <item>          a window's menu item, e.g. choose cvMN cnmn conn\n"
         "  type <win> <ctl> <text...>          type into a field (no event)\n"
         "  enter <win> <ctl> <text...>         type and press Enter\n"
         "  click <win> <ctl>                   press a button\n"
         "  check <win> <ctl> on|off            tick or untick a check box\n"
         "  radio <win> <ctl>                   pick a radio button\n"
         "  select <win> <popup> <item>         pop-up item by id, index or \"text\"\n"
         "  pick <win> <list> <line>|\"<text>\"   select a list line, by number or by a cell's "
         "text\n"
         "  value <win> <ctl> <n>               set a value control\n"
         "  close|minimize|resize|raise <win>   window frame actions\n"
         "  fly lat <deg> lon <deg> alt <ft> hdg <deg> spd <kt> vs <fpm>   (any of them)\n"
         "  com1 <MHz>   xpdr <code> <mode> [reply 0|1]\n"
         "  audio [mic <wav> | speaker <wav> | setup full|half|runsetup | none]   (voice device)\n"
         "  audio tone <wav> <hz> <seconds>     write a sine tone for a microphone\n"
         "  clock [<HH:MM>]                     show or set the sim time of day\n"
         "  plan [clear | departure <id> | destination <id> | waypoint <kind> <id> <alt> <kt>]\n"
         "  wait <seconds>   frames <n>   timeout <seconds>\n"
         "  expect history|nohistory|notice|alert|sound \"<text>\"\n"
         "  expect seen \"<text>\"   (a history line since the start, whatever came after it)\n"
         "  expect open|closed|top <win>   expect opened <win> <n>\n"
         "  expect count <win> <list> <n>   expect cell <win> <list> <line> <col> \"<text>\"\n"
         "  expect text <win> <ctl> \"<text>\"   expect checked <win> <ctl> 0|1\n"
         "  expect traffic <name> [<model text>]   (a traffic object, optionally of that model)\n"
         "  expect tone <wav> <hz>   (most of a WAV file's energy at hz, above -50 dBFS)\n"
         "  expect trafficnear <name> <lat> <lon>   (a traffic object within 0.01 degrees)\n"
         "  expect trafficcount <n>   (exactly n traffic objects)\n"
         "  expect frames below <ms>   (no frame since the start or the last such check took "
         "longer)\n"
         "  expect file <path> \"<text>\"   (a line of a file below the root)\n"
         "  expect weather station|wind|visibility|clouds|pressure|report \"<text>\"\n"
         "  expect wind <band 0-14> <word 0> <word 1> <word 2>   (a band of the weather record)\n"
         "  weather   (the METAR weather and the fifteen wind bands)\n"
         "  setting <section> <key> <text>   (writes a value of the settings store)\n"
         "  show <win> [<ctl>]   windows   traffic   history   help   quit";
}

}  // namespace flyhost
