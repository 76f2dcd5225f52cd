/*
 * Keeps one configuration for the process under a mutex; readers get a copy, which later changes
 * do not touch.
 */
#include "dplay/Machine.h"

#include <mutex>

namespace dplay {

namespace {
std::mutex g_mutex;
MachineConfig g_machine;
}  // namespace

MachineConfig Machine() {
  std::lock_guard lock(g_mutex);
  return g_machine;
}

void SetMachineConfig(const MachineConfig& config) {
  std::lock_guard lock(g_mutex);
  g_machine = config;
}

void ClearMachineConfig() { SetMachineConfig({}); }

}  // namespace dplay
