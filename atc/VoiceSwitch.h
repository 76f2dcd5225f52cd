// Moving the external voice program into the room of the tuned controller.
#pragma once

// Puts TeamSpeak into its UNICOM channel.
void SwitchTeamSpeakToUnicom();
