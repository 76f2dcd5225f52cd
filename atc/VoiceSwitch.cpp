#include "atc/VoiceSwitch.h"

// Nothing to switch until the voice program control is built.
void SwitchTeamSpeakToUnicom() {}

// Until then every switch fails, which the text messages report.
int SwitchVoiceClient(const char*, const char*) { return 0; }
