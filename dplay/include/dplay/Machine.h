// What the substitute knows of the simulated computer it runs on: its own
// address and its audio device. The host program sets it (flyhost from --ip
// and its audio commands); tests set it directly. Until then: every address,
// no audio device.
#pragma once

#include <string>

#include "dplay/Export.h"

namespace dplay {

struct MachineConfig {
  std::string address;     // IPv4 text; empty: every local address
  std::string microphone;  // WAV file read as the microphone; empty: none
  std::string speaker;     // WAV file written as the speaker; empty: none
  // What the audio check answers when no device is set: "full" (default),
  // "half" or "runsetup".
  std::string audioSetup;
};

// The current configuration; a voice client takes it when it connects.
DPLAY_API MachineConfig Machine();
DPLAY_API void SetMachineConfig(const MachineConfig& config);
// Back to the configuration before any was set.
DPLAY_API void ClearMachineConfig();

}  // namespace dplay
