#include "platform/dplay/Machine.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace dplay {

namespace {
std::mutex g_mutex;
std::optional<MachineConfig> g_set;

std::string Env(const char* name) {
  const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only
  return v ? v : "";
}
}  // namespace

MachineConfig Machine() {
  std::lock_guard lock(g_mutex);
  if (g_set) return *g_set;
  return {Env("CORVALINK_IP"), Env("CORVALINK_MIC"), Env("CORVALINK_SPEAKER"),
          Env("CORVALINK_AUDIO_SETUP")};
}

void SetMachineConfig(const MachineConfig& config) {
  std::lock_guard lock(g_mutex);
  g_set = config;
}

void ClearMachineConfig() {
  std::lock_guard lock(g_mutex);
  g_set.reset();
}

}  // namespace dplay
