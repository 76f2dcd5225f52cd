// The plug-in started inside flyhost's host library, once per fuzz process,
// in a private copy of the root: the same start order and the same command
// language as flyhost itself.
#pragma once

#include <string>

#include "host/Commands.h"
#include "host/Host.h"
#include "host/PluginLink.h"

namespace fuzz {

// Prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// For harnesses whose plug-in keeps state from one input to the next (the
// history, the windows): libFuzzer's leak check after each input would run
// after nearly every one and take most of the time, so it is left to the
// check at exit. Call from LLVMFuzzerInitialize.
void StateOutlivesInputs(int* argc, char*** argv);

class Sim {
 public:
  // The first call copies the root, loads the settings and starts the plug-in.
  static Sim& Get();

  flyhost::Host& host() { return flyhost::Host::Get(); }
  flyhost::PluginLink& link() { return link_; }
  flyhost::CommandRunner& runner() { return *runner_; }
  const std::string& root() const { return root_; }
  const std::string& folder() const { return folder_; }  // holds root/ and the settings

  // A command of flyhost's language that must succeed.
  void Run(const std::string& command);
  void Frames(int n, float seconds = 1.0f / 30);
  // Main window open, aircraft chosen (once).
  void OpenMainWindow();
  // Connects through the connect window to "ip:port"; true when connected.
  bool Connect(const std::string& endpoint, const std::string& callsign);
  // While set, waits, frame counts and expects of the command language give
  // up at once (their words are still read).
  void SetStopped(bool stopped) { stop_ = stopped; }
  // The plug-in's own "exit": windows closed, lists emptied, disconnected.
  void ExitPlugin();
  // Puts a data file of the root back as the build ships it.
  void RestoreDataFile(const std::string& name);

 private:
  Sim();
  std::string folder_, root_;
  flyhost::PluginLink link_;
  flyhost::CommandRunner* runner_ = nullptr;  // lives as long as the process
  std::atomic<bool> stop_{false};
};

}  // namespace fuzz
