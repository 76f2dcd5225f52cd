// flyhost's command language: what a person types on the console and what
// a script file holds (its words: host/CommandTokens.h). Every command that
// touches the plug-in runs on the caller's thread, which must be the
// frame-loop thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/CommandTokens.h"
#include "host/FramePacing.h"

namespace flyhost {

// Waits, at most so long, until the console lines printed so far are
// written (they are written by a thread of their own); false when not.
bool FlushConsole(std::chrono::milliseconds most = std::chrono::seconds(10));

class PluginLink;
struct CommandEntry;

class CommandRunner {
 public:
  struct Result {
    bool ok = true;
    bool quit = false;
    std::string error;  // when !ok
  };
  using Printer = std::function<void(const std::string& line)>;
  using Args = std::vector<Token>;
  using Handler = Result (CommandRunner::*)(const Args& a);

  // Records history lines and prints every output event through print
  // (stdout when empty) for as long as the runner lives.
  explicit CommandRunner(PluginLink& link, Printer print = {});
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  Result Execute(const std::string& line);
  // Runs a script file line by line; 0 at its end or at quit, 1 on the
  // first failure (printed with the file name and line).
  int RunScript(const std::string& path);

  // One frame: DLLIdle(seconds) and the world's step.
  void Frame(float seconds);
  // Sleeps until the next frame is due at the rate, then runs it with the
  // measured elapsed time.
  void Tick();

  void SetRate(double hz) { pacer_.SetRate(hz); }
  double Rate() const { return pacer_.Rate(); }
  double Timeout() const { return timeout_; }
  // Raised from outside (a signal): waits and expects give up.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  uint64_t FramesRun() const { return frames_; }

  // The list of commands, one line each, as `help` prints it.
  static std::string Help();
  // Prints one line through the runner's printer (safe from any thread).
  void Print(const std::string& line) const;

 private:
  // The command table (host/CommandTable.cpp) names the handlers below.
  friend const std::vector<CommandEntry>& Commands();
  using Check = std::function<bool(std::string* actual)>;

  Result Dispatch(const Args& a);
  Result Menu(const Args& a);
  Result Key(const Args& a);
  Result Choose(const Args& a);
  Result Type(const Args& a);
  Result Enter(const Args& a);
  Result Click(const Args& a);
  Result CheckBox(const Args& a);  // check
  Result Radio(const Args& a);
  Result Select(const Args& a);
  Result Pick(const Args& a);
  Result Value(const Args& a);
  Result Close(const Args& a);
  Result Minimize(const Args& a);
  Result Resize(const Args& a);
  Result Raise(const Args& a);
  Result Fly(const Args& a);
  Result Com1(const Args& a);
  Result Xpdr(const Args& a);
  Result Audio(const Args& a);  // AudioDevice.cpp
  Result Clock(const Args& a);
  Result Plan(const Args& a);
  Result Wait(const Args& a);
  Result Frames(const Args& a);
  Result SetTimeoutCmd(const Args& a);
  Result Expect(const Args& a);  // Expect.cpp
  Result Show(const Args& a);
  Result Status(const Args& a);
  Result ListWindows(const Args& a);
  Result ListTraffic(const Args& a);
  Result ListHistory(const Args& a);
  Result MapAddress(const Args& a);  // CommandsShow.cpp
  Result ShowWeather(const Args& a);
  Result Setting(const Args& a);
  Result HelpCmd(const Args& a);
  Result Quit(const Args& a);
  Result Abort(const Args& a);

  // What the control and window commands share (Commands.cpp).
  struct ControlTarget;
  template <typename Act>
  Result OnControl(const Args& a, size_t words, Act act);
  template <typename Act>
  Result OnWindow(const Args& a, Act act);
  static Result Refused(const ControlTarget& t);
  Result Send(const ControlTarget& t, uint32_t event, uint32_t datum);
  static bool TypeInto(const ControlTarget& t);

  // Keeps running frames until check holds or the time-out passes.
  bool WaitUntil(const Check& check, std::string* actual);
  bool Stopped() const { return stop_ && stop_->load(); }
  int32_t OwnerOf(uint32_t window) const;

  PluginLink& link_;
  Printer print_;
  double timeout_ = 10;
  const std::atomic<bool>* stop_ = nullptr;
  size_t historyCursor_ = 0;  // output events before it are used up by expect history
  uint64_t frames_ = 0;
  FramePacer pacer_;
};

}  // namespace flyhost
