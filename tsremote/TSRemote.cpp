// TSRemote: the voice program's remote control. tsrConnect hands a
// "teamspeak://" address to the pilot's own handler program, named in the
// file "tsremote.conf" of the user's configuration folder:
//   handler = /absolute/path/of/the/program
//   timeout = 2        (seconds it may take, 0.1 to 10; 2 when not given)
// The address (it holds the password) goes to the handler's standard input,
// never onto its command line, where other local users could read it. The
// handler's exit status is the result; one that is not done in time is
// killed and counts as a failure. Without a handler every call fails.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ConfigFolder.h"
#include "platform/KeyValueFile.h"
#include "platform/Process.h"

namespace {

constexpr int kDefaultTimeoutMs = 2000;
constexpr int kShortestTimeoutMs = 100;
constexpr int kLongestTimeoutMs = 10000;

struct Config {
  std::string handler;
  int timeoutMs = kDefaultTimeoutMs;
};

bool ReadConfig(Config* config) {
  std::string folder = platform::ConfigFolder();
  std::vector<platform::KeyValue> entries;
  std::string why;
  if (folder.empty()) return false;
  if (!platform::ReadKeyValueFile(folder + "/tsremote.conf", &entries, &why)) {
    // The voice remote has no history of its own: the console shows this.
    if (!why.empty()) std::fprintf(stderr, "tsremote: %s\n", why.c_str());
    return false;
  }
  for (const platform::KeyValue& entry : entries) {
    if (entry.key == "handler") {
      config->handler = entry.value;
    } else if (entry.key == "timeout") {
      char* end = nullptr;
      double seconds = std::strtod(entry.value.c_str(), &end);
      if (end != entry.value.c_str() && *end == 0 && seconds > 0) {
        int ms = seconds * 1000 > kLongestTimeoutMs ? kLongestTimeoutMs : int(seconds * 1000);
        config->timeoutMs = ms < kShortestTimeoutMs ? kShortestTimeoutMs : ms;
      }
    }
  }
  return !config->handler.empty();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tsrConnect(const char* address) {
  Config config;
  if (!address || !ReadConfig(&config)) return -1;
  std::string text = std::string(address) + "\n";
  return platform::RunWithInput({config.handler}, text, config.timeoutMs);
}
