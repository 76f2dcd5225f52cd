#include "platform/ConfigFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
std::string HomeFolder() {
  // The environment is not changed once threads run.
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  if (home && *home) return home;
  struct passwd entry {};
  struct passwd* pw = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &pw) != 0) return "";
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// The base directory rule: a relative value of the variable is to be ignored.
std::string UserFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe): read only
  std::string base;
  if (value && value[0] == '/') {
    base = value;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + underHome;
  }
  return base + "/corvalink";
}
}  // namespace

std::string ConfigFolder() { return UserFolder("XDG_CONFIG_HOME", "/.config"); }

std::string CacheFolder() { return UserFolder("XDG_CACHE_HOME", "/.cache"); }

std::string StateFolder() { return UserFolder("XDG_STATE_HOME", "/.local/state"); }

}  // namespace platform
