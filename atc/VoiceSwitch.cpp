#include "atc/VoiceSwitch.h"

// Nothing to switch until the voice program control is built.
void SwitchTeamSpeakToUnicom() {}
