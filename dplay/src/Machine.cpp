#include "dplay/Machine.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace dplay {

namespace {
std::mutex g_mutex;
#ifdef _WIN32
// On Windows the substitute is linked into the host and into the plug-in
// each, so the machine lives where both see the same: the process's
// environment (the system's, not a C runtime's copy).
struct Field {
  const char* name;
  std::string MachineConfig::*value;
};
const Field kFields[] = {{"CORVA_DPLAY_ADDRESS", &MachineConfig::address},
                         {"CORVA_DPLAY_MICROPHONE", &MachineConfig::microphone},
                         {"CORVA_DPLAY_SPEAKER", &MachineConfig::speaker},
                         {"CORVA_DPLAY_AUDIO_SETUP", &MachineConfig::audioSetup}};
#else
MachineConfig g_machine;
#endif
}  // namespace

MachineConfig Machine() {
  std::lock_guard lock(g_mutex);
#ifdef _WIN32
  MachineConfig machine;
  for (const Field& f : kFields) {
    char value[1024];
    DWORD n = GetEnvironmentVariableA(f.name, value, sizeof value);
    if (n > 0 && n < sizeof value) machine.*f.value = std::string(value, n);
  }
  return machine;
#else
  return g_machine;
#endif
}

void SetMachineConfig(const MachineConfig& config) {
  std::lock_guard lock(g_mutex);
#ifdef _WIN32
  for (const Field& f : kFields) {
    const std::string& value = config.*f.value;
    SetEnvironmentVariableA(f.name, value.empty() ? nullptr : value.c_str());
  }
#else
  g_machine = config;
#endif
}

void ClearMachineConfig() { SetMachineConfig({}); }

}  // namespace dplay
