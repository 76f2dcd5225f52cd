// Moving the external voice program into the room of the tuned controller.
#pragma once

#include <string>

// The longest server part of a TeamSpeak address that is tried.
constexpr size_t kMaxTeamSpeakServer = 155;
// The Roger Wilco command line (path, switch and argument) fits 260 bytes.
constexpr size_t kRogerWilcoCommandBytes = 260;

// Puts TeamSpeak into its UNICOM channel.
void SwitchTeamSpeakToUnicom();
// Moves the voice program to the room that the controller's reply names:
// 0 failed, 1 TeamSpeak switched, 2 Roger Wilco switched.
int SwitchVoiceClient(const char* controllerCallsign, const char* replyText);
// The tuned controller's first reply (upper-cased sender) after its ATIS
// was asked for names the voice room: the voice program is switched and the
// outcome shown. Later replies, and a failed switch, are not looked at again.
void SwitchVoiceOnAtisReply(const std::string& sender, const std::string& text);
// Starts Roger Wilco in the room (its "/join1"); true when it was started.
bool LaunchRogerWilco(const char* argument);
// Roger Wilco leaves its room ("/leave"); true when it was started.
bool LeaveRogerWilco();
