#include "ui/CommandLine.h"

#include <cstring>
#include <string>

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

// Shows the row's history line, then sends: only while connected.
void Send(CPacket* packet, const std::string& history) {
  if (!packet) return;
  ShowMessage(history.c_str());
  if (!ConnectionExists()) {
    delete packet;
    ShowMessage("Connect to the server first.");
    return;
  }
  QueueIfConnected(packet);
}

// Sends a line with the own callsign and the given fields.
void SendFields(const char* type, std::initializer_list<std::string> fields,
                const std::string& history) {
  CPacket* packet = NewPacket(type).release();
  if (!packet) return;
  packet->AppendField(g_identity.callsign);
  for (const std::string& field : fields) packet->AppendField(DropLineBreaks(field).c_str());
  Send(packet, history);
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
  platform::TimeOfDay now = platform::LocalTimeOfDay();
  SendFields(
      "$PI",
      {target, std::to_string(now.hour), std::to_string(now.minute), std::to_string(now.second)},
      "Ping Sent");
}

void PrivateMessage(const std::string& line) {
  std::string argument = From(line, 5);
  size_t split = 0;
  while (split < argument.size() && !IsWhiteSpace(argument[split])) ++split;
  std::string recipient = argument.substr(0, split);
  std::string text = split < argument.size() ? argument.substr(split + 1) : std::string();
  text = DropLineBreaks(text);
  SendFields("#TM", {recipient, text}, UpperCase(recipient) + " <-- " + text);
}

void RadioMessage(const std::string& line) {
  std::string text = DropLineBreaks(line);
  SendFields("#TM", {std::string("@") + FrequencyText().Text(), text},
             std::string(g_identity.callsign) + ": " + text);
}

void RunConnected(const std::string& line) {
  if (Matches(line, ".ATIS")) {
    SendFields("$CQ", {From(line, 6), "ATIS"}, "ATIS ON REQUEST");
  } else if (Matches(line, ".ACARS")) {
    SendFields("$AX", {"SERVER", "METAR", From(line, 7)}, "ACARS ON REQUEST");
  } else if (Matches(line, ".PING")) {
    Ping(line);
  } else if (Matches(line, ".RW ")) {
    std::string channel = DropLineBreaks(From(line, 4));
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
    std::string station = DropLineBreaks(From(line, 4));
    RequestStationWeather(false, station, "Requested weather for " + station);
  } else if (Matches(line, ".MT")) {
    std::string station = UpperCase(DropLineBreaks(From(line, 4)));
    SetWantedStation(station.c_str());
    DestroyStationFinder();
    RequestStationWeather(true, station, "Requested METAR for " + station);
  } else {
    RadioMessage(line);
  }
}

}  // namespace

void ExecuteCommandLine() {
  char buffer[CPacket::kMaxText + 1] = "";
  HostGetText(kMainWindow, mainwin::kCommandLine, buffer, sizeof buffer);
  const std::string line = buffer;
  if (line.empty()) return;
  if (!IsConnected()) {
    // Offline only the METAR command works: from the web. The field keeps
    // its text.
    if (Matches(line, ".MT")) {
      std::string station = UpperCase(DropLineBreaks(From(line, 4)));
      SetWantedStation(station.c_str());
      DestroyStationFinder();
      StartMetarDownload(station.c_str());
    } else {
      ShowMessage("Connect to the server first.");
    }
    return;
  }
  RunConnected(line);
  HostSetText(kMainWindow, mainwin::kCommandLine, "");
  HostRefreshControl(kMainWindow, mainwin::kCommandLine);
}
