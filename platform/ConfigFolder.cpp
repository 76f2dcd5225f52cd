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
}  // namespace

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe): read only
  std::string base;
  if (config && config[0] == '/') {  // a relative value is to be ignored
    base = config;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + "/.config";
  }
  return base + "/corvalink";
}

}  // namespace platform
