#include "atc/VoiceSwitch.h"

#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCState.h"
#include "net/Identity.h"
#include "platform/ConfigFolder.h"
#include "platform/RegularFile.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "text/UpperCase.h"

namespace {

constexpr const char* kRogerWilcoKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\roger.exe";
using ConnectFn = int (*)(const char* address);

// Why the last switch failed, for the pilot's history line.
std::string s_failure;

bool TeamSpeakSetUp() {
  const std::string folder = platform::ConfigFolder();
  return !folder.empty() && platform::PathExists(folder + "/tsremote.conf");
}

bool RogerWilcoSetUp() {
  std::string path;
  return platform::ReadRegistryDefault(kRogerWilcoKey, kRogerWilcoCommandBytes, &path);
}

// A controller's text keeps only what a server address and a room name
// hold: a control character would reach the voice program, and a '?' or '='
// would put parameters of the sender's choosing into the TeamSpeak address.
std::string VoiceRoomText(const std::string& text) {
  std::string kept;
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_' || c == '/' || c == ':' || c == ' ')
      kept += c;
  return kept;
}

// Every parameter, not just the first, is introduced by '?'.
std::string TeamSpeakAddress(const std::string& server, const std::string& channel) {
  return "teamspeak://" + server + "?nickname=" + g_identity.callsign +
         "?loginname=" + g_identity.user + "?password=" + g_identity.password +
         "?channel=" + channel;
}

// Only Failed makes the callers forget the server. With NoLibrary and NoFunction no connect was
// attempted, so it stays remembered.
enum class Connect { NoLibrary, NoFunction, Done, Failed };

// Loads "TSRemote" for one call of "tsrConnect" and releases it again.
Connect CallTsrConnect(const std::string& address) {
  void* library = HostLoadLibrary("TSRemote");
  if (!library) return Connect::NoLibrary;
  auto connect = reinterpret_cast<ConnectFn>(HostGetLibraryFunction(library, "tsrConnect"));
  Connect result = Connect::NoFunction;
  if (connect) result = connect(address.c_str()) == 0 ? Connect::Done : Connect::Failed;
  // Released only after the call, because connect points into the library.
  HostFreeLibrary(library);
  return result;
}

int SwitchTeamSpeak(const std::string& text, const std::string& channel) {
  size_t slash = text.find('/');
  std::string server = slash == std::string::npos ? std::string() : text.substr(0, slash);
  // A longer name is refused: cut, it would be another server.
  if (server.empty() || server.size() > kMaxTeamSpeakServer) {
    s_failure = "the reply's TeamSpeak address is not usable";
    return 0;
  }
  g_atcState.lastTeamSpeakServer = server;
  switch (CallTsrConnect(TeamSpeakAddress(server, channel))) {
    case Connect::NoLibrary:
      ShowMessage(
          "****> Unable to load the TSRemote.DLL for TeamSpeak driving, Please check if "
          "available in your >System32<");
      PersonalAlert();
      s_failure = "TSRemote not loaded";
      return 0;
    case Connect::Done: return 1;
    case Connect::Failed:
      g_atcState.lastTeamSpeakServer.clear();
      s_failure = TeamSpeakSetUp() ? "TeamSpeak's handler did not switch"
                                   : "TeamSpeak is not set up (no tsremote.conf)";
      return 0;
    case Connect::NoFunction: s_failure = "TSRemote has no tsrConnect"; return 0;
  }
  return 0;
}

// Runs Roger Wilco's program with the switch and its argument, each its own
// argument and no shell between; false when it is not installed, the
// command would not fit its 260 bytes, or it did not start.
bool RunRogerWilco(const char* option, const char* argument) {
  std::string path, why;
  if (!platform::ReadRegistryDefault(kRogerWilcoKey, kRogerWilcoCommandBytes, &path, &why)) {
    if (!why.empty()) ShowMessage(("Registry not read: " + why).c_str());
    s_failure = "Roger Wilco is not set up (no roger.exe in the registry file)";
    return false;
  }
  std::vector<std::string> argv{path, option};
  std::string command = path + " " + option + " ";
  if (argument) {
    argv.emplace_back(argument);
    command += argument;
  }
  if (command.size() + 1 > kRogerWilcoCommandBytes) {
    s_failure = "Roger Wilco's command line is too long";
    return false;
  }
  if (platform::StartProgram(argv) >= 31) return true;
  s_failure = "Roger Wilco did not start";
  return false;
}

}  // namespace

int SwitchVoiceClient(const char* controllerCallsign, const char* replyText) {
  s_failure.clear();
  const std::string callsign =
      VoiceRoomText(UpperCase(controllerCallsign ? controllerCallsign : ""));
  const std::string text = VoiceRoomText(UpperCase(replyText ? replyText : ""));
  if (text.find(".TS.") != std::string::npos) return SwitchTeamSpeak(text, callsign);

  size_t atCallsign = text.find(callsign.substr(0, 4));
  bool namesRoom = text.find("VOICE") != std::string::npos ||
                   (atCallsign != std::string::npos && atCallsign > 0) ||
                   text.find("RW") != std::string::npos;
  if (!namesRoom) {
    s_failure = "the reply names no voice room";
    return 0;
  }
  std::string argument;
  size_t rw = text.find("RW");
  size_t blank = text.rfind(' ');
  if (rw != std::string::npos)
    argument = text.substr(rw);
  else if (blank != std::string::npos)
    argument = text.substr(blank + 1);
  else
    argument = text;
  return LaunchRogerWilco(argument.c_str()) ? 2 : 0;
}

// Does nothing while no server is remembered. A missing library or function passes without a
// message here, unlike in SwitchTeamSpeak.
void SwitchTeamSpeakToUnicom() {
  if (g_atcState.lastTeamSpeakServer.empty()) return;
  switch (CallTsrConnect(TeamSpeakAddress(g_atcState.lastTeamSpeakServer, "UNICOM"))) {
    case Connect::Done: ShowMessage("----> Switched TeamSpeak to UNICOM"); break;
    case Connect::Failed: g_atcState.lastTeamSpeakServer.clear(); break;
    default: break;
  }
}

bool LaunchRogerWilco(const char* argument) {
  return RunRogerWilco("/join1", argument ? argument : "");
}

// The null argument leaves the switch alone on the command line, whereas LaunchRogerWilco turns
// null into an empty argument.
bool LeaveRogerWilco() { return RunRogerWilco("/leave", nullptr); }

void SwitchVoiceOnAtisReply(const std::string& sender, const std::string& text) {
  CATCWindow& window = g_atcWindow;
  if (!window.atisRequested || sender != window.tunedATC.callsign) return;
  window.atisRequested = false;
  const std::string controller = window.tunedATC.callsign;
  switch (SwitchVoiceClient(controller.c_str(), text.c_str())) {
    case 1: ShowMessage(("----> switched TeamSpeak to " + sender).c_str()); break;
    case 2: ShowMessage(("----> switched Roger Wilco to " + sender).c_str()); break;
    default: {
      // The pilot learns why: above all that no voice program is set up.
      std::string why = TeamSpeakSetUp() || RogerWilcoSetUp()
                            ? s_failure
                            : "no voice program is set up (TeamSpeak or Roger Wilco)";
      ShowMessage(
          ("****> FAILED to switch Voice Client to " + sender + (why.empty() ? "" : ": " + why))
              .c_str());
      break;
    }
  }
}
