// What the substitute knows of the simulated computer it runs on: its own
// address and its audio device. flyhost passes them in the environment
// (CORVALINK_IP, CORVALINK_MIC, CORVALINK_SPEAKER, CORVALINK_AUDIO_SETUP);
// tests may set them directly.
#pragma once

#include <string>

namespace dplay {

struct MachineConfig {
  std::string address;     // IPv4 text; empty: every local address
  std::string microphone;  // WAV file read as the microphone; empty: none
  std::string speaker;     // WAV file written as the speaker; empty: none
  // What the audio check answers when no device is set: "full" (default),
  // "half" or "runsetup".
  std::string audioSetup;
};

// The current configuration: what SetMachineConfig gave, else the environment.
MachineConfig Machine();
void SetMachineConfig(const MachineConfig& config);
void ClearMachineConfig();

}  // namespace dplay
