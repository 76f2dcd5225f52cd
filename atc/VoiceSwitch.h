// Moving the external voice program into the room of the tuned controller.
#pragma once

// Puts TeamSpeak into its UNICOM channel.
void SwitchTeamSpeakToUnicom();
// Moves the voice program to the room that the controller's reply names:
// 0 failed, 1 TeamSpeak switched, 2 Roger Wilco switched.
int SwitchVoiceClient(const char* controllerCallsign, const char* replyText);
