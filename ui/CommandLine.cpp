#include "ui/CommandLine.h"

#include <cctype>
#include <cstring>
#include <string>

#include "atc/Atis.h"
#include "atc/Radio.h"
#include "atc/VoiceSwitch.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "platform/Time.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"
#include "text/UpperCase.h"
#include "ui/WireText.h"
#include "weather/Metar.h"
#include "wire/Texts.h"
#include "wire/Weather.h"

namespace {

// The command word compares upper-cased: .msg, .Msg and .MSG are ".MSG".
bool Matches(const std::string& line, const char* command) {
  size_t n = std::strlen(command);
  return line.size() >= n && UpperCase(line.substr(0, n)) == command;
}

// The rest of the line from a fixed position, as typed; empty when shorter.
std::string From(const std::string& line, size_t position) {
  return line.size() > position ? line.substr(position) : std::string();
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A callsign or station goes into a field of its own: a ':' would add
// fields after it and a blank makes it a name nobody has. Refused with a line.
bool FieldArgument(const char* what, const std::string& word) {
  for (char c : word) {
    if (c != ':' && !IsWhiteSpace(c)) continue;
    ShowMessage(("Not sent: a " + std::string(what) + " has no blanks or ':' (\"" +
                 WithoutControlCharacters(word) + "\")")
                    .c_str());
    return false;
  }
  return true;
}
bool CallsignArgument(const std::string& callsign) { return FieldArgument("callsign", callsign); }
bool StationArgument(const std::string& station) { return FieldArgument("station", station); }

// Every command word, as Matches takes them (".RW " with its blank).
const char* const kDotCommands[] = {".HELP", ".ATIS", ".ACARS", ".PING", ".RW ",
                                    ".RWK",  ".ATC",  ".MSG",   ".WX",   ".MT"};

bool IsDotCommand(const std::string& line) {
  for (const char* command : kDotCommands)
    if (Matches(line, command)) return true;
  return false;
}

// A '.' and a letter: meant as a command, known or not.
bool IsDotCommandWord(const std::string& line) {
  return line.size() > 1 && line[0] == '.' && std::isalpha(static_cast<unsigned char>(line[1]));
}

void ShowDotCommands() {
  ShowMessage(
      "Dot commands: .ATIS <controller>, .ACARS <station>, .PING <callsign>, "
      ".MSG <callsign> <text>, .WX <station>, .MT <station>, .RW <channel>, .RWK, .ATC, .HELP");
  ShowMessage("Any other text goes out on the COM 1 frequency.");
}

void UnknownCommand(const std::string& line) {
  size_t end = 0;
  while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
  ShowMessage(("Unknown command: " + WithoutControlCharacters(line.substr(0, end))).c_str());
  ShowDotCommands();
}

// Shows the row's history line, then sends: only while connected.
void Send(CPacket* packet, const std::string& history, TalkKind kind = TalkKind::Note,
          const std::string& partner = std::string()) {
  if (!packet) return;
  ShowTalk(kind, partner, history);
  if (!ConnectionExists()) {
    delete packet;
    ShowMessage("Connect to the server first.");
    return;
  }
  QueueIfConnected(packet);
}

// Sends one of wire/'s lines (the packet leaves control characters out).
template <typename Message>
void SendLine(const Message& message, const std::string& history, TalkKind kind = TalkKind::Note,
              const std::string& partner = std::string()) {
  Send(NewPacket(message).release(), history, kind, partner);
}

// The weather rows go through the weather requests, as the timer's do.
void RequestStationWeather(bool metar, const std::string& station, const std::string& history) {
  ShowMessage(history.c_str());
  if (!ConnectionExists()) {
    ShowMessage("Connect to the server first.");
    return;
  }
  RequestWeather(metar, station.c_str());
}

void Ping(const std::string& line) {
  std::string target = UpperCase(From(line, 6));
  if (!CallsignArgument(target)) return;
  platform::TimeOfDay now = platform::LocalTimeOfDay();
  const std::string hour = std::to_string(now.hour), minute = std::to_string(now.minute),
                    second = std::to_string(now.second);
  wire::Ping ping;
  ping.sender = g_identity.callsign;
  ping.addressee = target;
  ping.data = hour;
  ping.timed = true;
  ping.minute = minute;
  ping.second = second;
  SendLine(ping, "Ping Sent");
}

void PrivateMessage(const std::string& line) {
  std::string argument = From(line, 5);
  size_t split = 0;
  while (split < argument.size() && !IsWhiteSpace(argument[split])) ++split;
  std::string recipient = argument.substr(0, split);
  if (!CallsignArgument(recipient)) return;
  std::string text = split < argument.size() ? argument.substr(split + 1) : std::string();
  text = WithoutControlCharacters(text);
  if (recipient.empty() || text.find_first_not_of(" \t") == std::string::npos) {
    ShowMessage("Not sent: .MSG <callsign> <text>, e.g. .MSG EDDF_TWR ready for departure");
    return;
  }
  SendLine(wire::TextMessage{g_identity.callsign, recipient, text},
           UpperCase(recipient) + " <-- " + text, TalkKind::Own, UpperCase(recipient));
}

void RadioMessage(const std::string& line) {
  std::string text = WithoutControlCharacters(line);
  const std::string frequency = std::string("@") + FrequencyText().Text();
  SendLine(wire::TextMessage{g_identity.callsign, frequency, text},
           std::string(g_identity.callsign) + ": " + text, TalkKind::Own);
}

void RunConnected(const std::string& line) {
  if (Matches(line, ".HELP")) {
    ShowDotCommands();
  } else if (Matches(line, ".ATIS")) {
    const std::string controller = From(line, 6);
    if (CallsignArgument(controller)) {
      SendLine(wire::AtisRequest(g_identity.callsign, controller), "ATIS ON REQUEST");
      if (IsConnected()) AwaitAtisFrom(controller);
    }
  } else if (Matches(line, ".ACARS")) {
    const std::string station = From(line, 7);
    if (StationArgument(station))
      SendLine(wire::MetarRequest{g_identity.callsign, station}, "ACARS ON REQUEST");
  } else if (Matches(line, ".PING")) {
    Ping(line);
  } else if (Matches(line, ".RW ")) {
    std::string channel = WithoutControlCharacters(From(line, 4));
    if (LaunchRogerWilco(channel.c_str()))
      ShowMessage(("RW Connecting to: " + channel).c_str());
    else
      ShowMessage("Error activating RW");
  } else if (Matches(line, ".RWK")) {
    ShowMessage(LeaveRogerWilco() ? "Left RW channel" : "Error deactivating RW");
  } else if (Matches(line, ".ATC")) {
    // Only clears the field.
  } else if (Matches(line, ".MSG")) {
    PrivateMessage(line);
  } else if (Matches(line, ".WX")) {
    std::string station = WithoutControlCharacters(From(line, 4));
    if (StationArgument(station))
      RequestStationWeather(false, station, "Requested weather for " + station);
  } else if (Matches(line, ".MT")) {
    std::string station = UpperCase(WithoutControlCharacters(From(line, 4)));
    if (!StationArgument(station)) return;
    SetWantedStation(station.c_str());
    DestroyStationFinder();
    RequestStationWeather(true, station, "Requested METAR for " + station);
  } else if (IsDotCommandWord(line)) {
    UnknownCommand(line);  // a mistyped command is not for the frequency
  } else {
    RadioMessage(line);
  }
}

}  // namespace

bool RunCommandText(const std::string& line) {
  if (line.empty()) return false;
  if (!IsConnected()) {
    // Offline only the METAR command works: from the web. The field keeps
    // its text.
    if (Matches(line, ".HELP")) {
      ShowDotCommands();
    } else if (Matches(line, ".MT")) {
      std::string station = UpperCase(WithoutControlCharacters(From(line, 4)));
      if (!StationArgument(station)) return false;
      SetWantedStation(station.c_str());
      DestroyStationFinder();
      StartMetarDownload(station.c_str());
    } else if (IsDotCommandWord(line) && !IsDotCommand(line)) {
      UnknownCommand(line);
    } else {
      ShowMessage("Connect to the server first.");
    }
    return false;
  }
  RunConnected(line);
  return true;
}

void ExecuteCommandLine() {
  char buffer[CPacket::kMaxText + 1] = "";
  HostGetText(kMainWindow, mainwin::kCommandLine, buffer, sizeof buffer);
  if (!RunCommandText(buffer)) return;
  HostSetText(kMainWindow, mainwin::kCommandLine, "");
  HostRefreshControl(kMainWindow, mainwin::kCommandLine);
}
