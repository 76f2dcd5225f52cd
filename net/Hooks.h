// What the protocol layer tells the subsystems above it. Each hook is set by
// the wiring at start-up (host thread); an unset hook is skipped.
#pragma once

#include <string>

struct NetHooks {
  // The own "@" report was queued: the five-second upkeep of the lists.
  void (*ownReportSent)() = nullptr;
  // The server removed us ("$!!"): the connection is closed already.
  void (*connectionLost)() = nullptr;
  // A "$CQ" "C?" query of sender: answered from the radio.
  void (*comQuery)(const std::string& sender) = nullptr;
  // "$ER" code 9: no weather for the station asked about.
  void (*noWeatherStation)() = nullptr;
  // "$ER" code 4, a line refused (the server does not say which; lastLine is
  // the line sent last): true when a subsystem knows the refused line as one
  // of its own and has dealt with it, so nothing is shown.
  bool (*lineRefused)(const std::string& lastLine) = nullptr;
};
extern NetHooks g_netHooks;
