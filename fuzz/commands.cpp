// flyhost's command language: each input line is a command, run as the
// console runs it, against the plug-in. Waits, frame counts and expects give
// up at once, so that no input sleeps; the plug-in is put back after each
// input with its own "exit".
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get().SetStopped(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(in, line);) {
    // No input may send the plug-in to a web server of its choosing, nor
    // run "abort", which ends the process with SIGKILL as it should.
    std::vector<flyhost::Token> tokens;
    std::string error;
    if (flyhost::Tokenize(line, &tokens, &error) && !tokens.empty() &&
        (tokens[0].text == "abort" ||
         (tokens.size() >= 3 && tokens[0].text == "setting" && tokens[2].text == "MetarWebServer")))
      continue;
    auto result = sim.runner().Execute(line);
    if (!result.ok) fuzz::Require(!result.error.empty(), "a failed command must say why: " + line);
    if (result.quit) break;
  }
  sim.Frames(2);
  sim.ExitPlugin();
  sim.host().output.Clear();
  return 0;
}
