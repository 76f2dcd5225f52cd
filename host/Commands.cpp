#include "host/Commands.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Host.h"
#include "host/PluginLink.h"
#include "hostapi/HostCodes.h"
#include "hostapi/HostTable.h"

namespace flyhost {

namespace {

constexpr double kLongestWait = 86400;  // seconds

// The one argument of wait and timeout: seconds from 0 to a day.
bool ParseSeconds(const std::vector<Token>& a, double* seconds) {
  // The command's name is a[0], so a size of 2 means exactly one argument; it is tested first
  // because a[1] may not exist.
  return a.size() == 2 && ParseDouble(a[1].text, seconds) && *seconds >= 0 &&
         *seconds <= kLongestWait;
}

using Result = CommandRunner::Result;

// Console lines are written by a thread of their own: a reader of flyhost's
// output that falls behind (a loaded ctest, a paused terminal) must not hold
// the plug-in's call that showed them, as no simulator's history list would.
// Past kMostPending bytes the printing waits after all.
class ConsoleWriter {
 public:
  static ConsoleWriter& Get() {
    static ConsoleWriter* writer = new ConsoleWriter;  // lives until exit
    return *writer;
  }
  void Add(const std::string& line) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ < kMostPending; });
    lines_.push_back(line);
    pending_ += line.size() + 1;
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    changed_.notify_all();
  }
  bool Flush(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, most, [&] { return pending_ == 0; });
  }

 private:
  static constexpr size_t kMostPending = 4 << 20;
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !lines_.empty(); });
      std::string text;
      for (const std::string& line : lines_) text += line + '\n';
      lines_.clear();
      lock.unlock();
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      lock.lock();
      pending_ -= std::min(pending_, text.size());
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  size_t pending_ = 0;  // queued or being written
  bool started_ = false;
};

void PrintStdout(const std::string& line) { ConsoleWriter::Get().Add(line); }

// To the frame's own time on the monotonic clock (steady_clock's), not the
// time left measured first: one system call, and a preemption just before it
// does not push the frame later.
void SleepUntil(std::chrono::steady_clock::time_point due) {
#ifdef _WIN32
  std::this_thread::sleep_until(due);
#else
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
  timespec at{};
  at.tv_sec = time_t(ns.count() / 1000000000);
  at.tv_nsec = long(ns.count() % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
#endif
}

}  // namespace

bool FlushConsole(std::chrono::milliseconds most) { return ConsoleWriter::Get().Flush(most); }

// ------------------------------------------------------------- the runner

CommandRunner::CommandRunner(PluginLink& link, Printer print) : link_(link) {
  // Output events come from any thread: one line at a time.
  auto lock = std::make_shared<std::mutex>();
  Printer inner = print ? std::move(print) : Printer(PrintStdout);
  // print_ is copied into the output observer below, so the mutex is held by a shared pointer and
  // all copies lock the same one. The mutex is not recursive: a printer passed in must not call
  // Print on this runner.
  print_ = [lock, inner](const std::string& line) {
    std::lock_guard<std::mutex> guard(*lock);
    inner(ConsoleText(line, true));
  };
  Host& host = Host::Get();
  // Output from before the runner existed does not count for expect history.
  historyCursor_ = host.output.Count();
  // A history line is a cell of the main window's history list.
  host.windows.SetCellObserver(
      [](uint32_t w, uint32_t c, int line, int column, const std::string& text) {
        // Only the first cell makes an event, so a line with several cells is recorded once.
        if (w == kMainWindow && c == kHistory && column == 0)
          Host::Get().output.Add(OutputEvent::Kind::History, text);
      });
  // The observer takes a copy of the printer, not the runner itself.
  Printer printer = print_;
  host.output.SetObserver([printer](const OutputEvent& e) {
    // One event, one console line: a line break in its text is shown too.
    printer(std::string("[") + KindName(e.kind) + "] " + ConsoleText(e.text, false));
  });
}

// The observers are held by the one Host, which outlives a runner, so they have to be taken out
// here. For the same reason two runners cannot be used side by side: the end of one stops the
// printing of the other.
CommandRunner::~CommandRunner() {
  Host::Get().windows.SetCellObserver({});
  Host::Get().output.SetObserver({});
}

void CommandRunner::Print(const std::string& line) const { print_(line); }

// The plug-in's idle call comes first, so it works on the world as the last frame left it, and the
// world moves afterwards. The pacer is told at the end, once the work of the frame is done.
void CommandRunner::Frame(float seconds) {
  link_.Idle(seconds);  // timed by the link, as every call into the plug-in
  Host::Get().world.Step(seconds);
  ++frames_;
  pacer_.FrameEnded(std::chrono::steady_clock::now());
}

void CommandRunner::Tick() {
  SleepUntil(pacer_.NextDue(std::chrono::steady_clock::now()));
  Frame(pacer_.Elapsed(std::chrono::steady_clock::now()));
}

// The check comes before the deadline, so a condition that already holds costs no frame, a
// time-out of 0 still tests once, and the state after the last frame is tested before giving up.
// The frames run here are what lets the plug-in bring the condition about.
bool CommandRunner::WaitUntil(const Check& check, std::string* actual) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(timeout_));
  while (true) {
    if (check(actual)) return true;
    if (Stopped() || std::chrono::steady_clock::now() >= deadline) return false;
    Tick();
  }
}

// Gives 0 for a window that is not open, so a caller about to close a window has to ask first.
int32_t CommandRunner::OwnerOf(uint32_t window) const {
  auto w = Host::Get().windows.Snapshot(window);
  return w ? w->owner : 0;
}

CommandRunner::Result CommandRunner::Execute(const std::string& line) {
  std::vector<Token> tokens;
  std::string error;
  if (!Tokenize(line, &tokens, &error)) return Fail(error);
  // Blank lines and comments have no tokens and succeed without doing anything; Dispatch relies on
  // at least one token.
  if (tokens.empty()) return Ok();
  return Dispatch(tokens);
}

CommandRunner::Result CommandRunner::Dispatch(const Args& a) {
  const CommandEntry* entry = FindCommand(a[0].text);
  if (!entry) return Fail("unknown command '" + a[0].text + "' (try 'help')");
  // The table holds pointers to member functions, hence the call through this. Each handler gets
  // the name as a[0] and checks its own arguments.
  return (this->*entry->run)(a);
}

// Quitting is a success with the quit flag set; the caller is the one that ends its loop.
CommandRunner::Result CommandRunner::Quit(const Args&) { return Result{true, true, {}}; }

// No leaving, no unloading: the peers see a simulator that is gone. The
// settings written so far are in the file first, as a simulator that writes
// them at once would leave them.
CommandRunner::Result CommandRunner::Abort(const Args&) {
  Host::Get().settings.Flush();
  FlushConsole();
  std::fputs("flyhost: abort: killed with SIGKILL\n", stdout);
  std::fflush(stdout);
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 137);
#else
  kill(getpid(), SIGKILL);
#endif
  return Ok();
}

// -------------------------------------------------------- plug-in events

CommandRunner::Result CommandRunner::Menu(const Args& a) {
  if (a.size() != 3) return Fail(UsageOf("menu"));
  flyhost::Menu menu;
  MenuItem item;
  if (!Host::Get().media.FindMenuItem(a[1].text, a[2].text, &menu, &item))
    return Fail("no menu item " + Quote(a[2].text) + " in menu " + Quote(a[1].text));
  // The menu bar takes the place of the window in the event, the menu that of the control, and the
  // owner is 0.
  link_.WindowEvent(0, menu.bar, menu.id, kEventSelect, item.id);
  return Ok();
}

CommandRunner::Result CommandRunner::Key(const Args& a) {
  long key, mods;
  if (a.size() != 3 || !ParseInt(a[1].text, &key) || !ParseInt(a[2].text, &mods))
    return Fail(UsageOf("key"));
  link_.Key(int32_t(key), int32_t(mods));
  return Ok();
}

CommandRunner::Result CommandRunner::Choose(const Args& a) {
  uint32_t w, menu, item;
  // A code that is not exactly four characters long gives the usage text, before any window is
  // looked up.
  if (a.size() != 4 || !ParseCode(a[1].text, &w) || !ParseCode(a[2].text, &menu) ||
      !ParseCode(a[3].text, &item))
    return Fail(UsageOf("choose"));
  auto& windows = Host::Get().windows;
  if (!windows.IsOpen(w)) return Fail("window " + a[1].text + " is not open");
  if (!windows.HasMenuItem(w, menu, item))
    return Fail("window " + a[1].text + " has no item " + a[3].text + " in menu " + a[2].text);
  link_.WindowEvent(OwnerOf(w), w, menu, kEventSelect, item);
  return Ok();
}

// A control command's window and control, checked in this order: the
// words (`words` of them; 0: three or more, a text follows), the window is
// open, it has the control.
struct CommandRunner::ControlTarget {
  const Args& a;
  uint32_t window, control;
  int32_t owner;
  flyhost::Control now;  // as it is before the command
};

template <typename Act>
CommandRunner::Result CommandRunner::OnControl(const Args& a, size_t words, Act act) {
  uint32_t w, c;
  if (a.size() < 3 || !ParseCode(a[1].text, &w) || !ParseCode(a[2].text, &c) ||
      (words && a.size() != words))
    return Fail(UsageOf(a[0].text));
  auto& windows = Host::Get().windows;
  if (!windows.IsOpen(w)) return Fail("window " + a[1].text + " is not open");
  auto control = windows.ControlSnapshot(w, c);
  if (!control) return Fail("window " + a[1].text + " has no control " + a[2].text);
  return act(ControlTarget{a, w, c, OwnerOf(w), std::move(*control)});
}

CommandRunner::Result CommandRunner::Refused(const ControlTarget& t) {
  return Fail(t.a[0].text + ": " + t.a[1].text + " " + t.a[2].text + " is a " +
              ControlKindName(t.now.kind) + " control");
}

CommandRunner::Result CommandRunner::Send(const ControlTarget& t, uint32_t event, uint32_t datum) {
  link_.WindowEvent(t.owner, t.window, t.control, event, datum);
  return Ok();
}

// An unquoted "+" before the text appends it to what the field holds, so a
// line a shortcut began (".msg DEF456 ") can be finished.
bool CommandRunner::TypeInto(const ControlTarget& t) {
  const Args& a = t.a;
  std::string text = Rest(a, 3);
  if (a.size() > 3 && !a[3].quoted && a[3].text[0] == '+') {
    text.erase(0, a[3].text.size() == 1 && a.size() > 4 ? 2 : 1);
    text = t.now.text + text;
  }
  return Host::Get().windows.UserType(t.window, t.control, text);
}

CommandRunner::Result CommandRunner::Type(const Args& a) {
  return OnControl(a, 0, [&](const ControlTarget& t) { return TypeInto(t) ? Ok() : Refused(t); });
}

CommandRunner::Result CommandRunner::Enter(const Args& a) {
  return OnControl(a, 0, [&](const ControlTarget& t) {
    return TypeInto(t) ? Send(t, kEventTextEnter, 0) : Refused(t);
  });
}

CommandRunner::Result CommandRunner::Click(const Args& a) {
  return OnControl(a, 3, [&](const ControlTarget& t) { return Send(t, kEventAction, 0); });
}

CommandRunner::Result CommandRunner::CheckBox(const Args& a) {
  return OnControl(a, 4, [&](const ControlTarget& t) {
    const std::string& state = a[3].text;
    if (state != "on" && state != "off") return Fail(UsageOf(a[0].text));
    bool on = state == "on";
    if (!Host::Get().windows.UserCheck(t.window, t.control, on)) return Refused(t);
    return Send(t, on ? kEventCheck : kEventUncheck, 0);
  });
}

CommandRunner::Result CommandRunner::Radio(const Args& a) {
  return OnControl(a, 3, [&](const ControlTarget& t) {
    if (!Host::Get().windows.UserRadio(t.window, t.control)) return Refused(t);
    return Send(t, kEventCheck, 0);
  });
}

CommandRunner::Result CommandRunner::Select(const Args& a) {
  return OnControl(a, 4, [&](const ControlTarget& t) {
    if (t.now.kind != ControlKind::Popup) return Refused(t);
    const Token& want = a[3];
    const auto& items = t.now.items;
    int index = -1;
    uint32_t code;
    if (!want.quoted && ParseCode(want.text, &code))
      for (size_t i = 0; i < items.size() && index < 0; ++i)
        if (items[i].id == code) index = int(i);
    long number;
    if (index < 0 && !want.quoted && ParseInt(want.text, &number) && number >= 0 &&
        size_t(number) < items.size())
      index = int(number);
    for (size_t i = 0; i < items.size() && index < 0; ++i)
      if (items[i].text == want.text) index = int(i);
    if (index < 0) return Fail("popup " + a[2].text + " has no item " + Quote(want.text));
    uint32_t id = 0;
    if (!Host::Get().windows.UserPickPopup(t.window, t.control, index, &id)) return Refused(t);
    return Send(t, kEventSelect, id);
  });
}

CommandRunner::Result CommandRunner::Pick(const Args& a) {
  return OnControl(a, 4, [&](const ControlTarget& t) {
    long number;
    if (a[3].quoted || !ParseInt(a[3].text, &number)) {
      // By text: the first line with a cell that reads so, e.g. a model's
      // type, which stays right when lines are added above it.
      number = -1;
      for (size_t i = 0; i < t.now.lines.size() && number < 0; ++i)
        for (const std::string& cell : t.now.lines[i])
          if (cell == a[3].text) number = long(i);
      if (number < 0)
        return Fail("list " + a[2].text + " has no line with a cell " + Quote(a[3].text));
    }
    if (!Host::Get().windows.UserPickLine(t.window, t.control, int(number)))
      return Fail("list " + a[2].text + " has no line " + a[3].text);
    return Send(t, kEventSelect, uint32_t(number));
  });
}

CommandRunner::Result CommandRunner::Value(const Args& a) {
  return OnControl(a, 4, [&](const ControlTarget& t) {
    long number;
    if (!ParseInt(a[3].text, &number)) return Fail(UsageOf(a[0].text));
    if (!Host::Get().windows.UserSetValue(t.window, t.control, int(number))) return Refused(t);
    return Send(t, kEventValue, uint32_t(number));
  });
}

// The window a window command names, open; act gets it and its owner.
template <typename Act>
CommandRunner::Result CommandRunner::OnWindow(const Args& a, Act act) {
  uint32_t w;
  if (a.size() != 2 || !ParseCode(a[1].text, &w)) return Fail(UsageOf(a[0].text));
  if (!Host::Get().windows.IsOpen(w)) return Fail("window " + a[1].text + " is not open");
  act(w, OwnerOf(w));
  return Ok();
}

CommandRunner::Result CommandRunner::Close(const Args& a) {
  return OnWindow(a, [&](uint32_t w, int32_t owner) {
    Host::Get().windows.Close(w);
    link_.WindowEvent(owner, w, kFrameClose, kFrameClose, 0);
  });
}

CommandRunner::Result CommandRunner::Minimize(const Args& a) {
  return OnWindow(a, [&](uint32_t w, int32_t owner) {
    link_.WindowEvent(owner, w, kFrameMinimize, kFrameMinimize, 0);
  });
}

CommandRunner::Result CommandRunner::Resize(const Args& a) {
  return OnWindow(a, [&](uint32_t w, int32_t owner) {
    link_.WindowEvent(owner, w, kFrameSize, kFrameSize, 0);
  });
}

// The person clicks the window: it comes to the front.
CommandRunner::Result CommandRunner::Raise(const Args& a) {
  return OnWindow(a, [&](uint32_t w, int32_t) { Host::Get().windows.Raise(w); });
}

// ----------------------------------------------------------------- world

CommandRunner::Result CommandRunner::Fly(const Args& a) {
  const std::string usage = UsageOf("fly");
  // The name plus whole pairs makes an odd count: fly lat 45 lon 8 has five tokens.
  if (a.size() < 3 || a.size() % 2 == 0) return Fail(usage);
  // All items are checked before any of them takes effect.
  std::vector<std::function<void(UserAircraft&)>> changes;
  for (size_t i = 1; i + 1 < a.size(); i += 2) {
    const std::string& key = a[i].text;
    double v;
    if (!ParseDouble(a[i + 1].text, &v)) return Fail("fly: bad number '" + a[i + 1].text + "'");
    if (key == "lat") {
      if (v < -90 || v > 90) return Fail("fly: latitude out of range");
      // Positions are kept in seconds of arc: 45.5 degrees is stored as 163800.
      changes.push_back([v](UserAircraft& u) { u.position.lat = v * 3600; });
    } else if (key == "lon") {
      // Both ways of writing a western longitude are taken: -73 and 287 mean the same place.
      if (v < -180 || v > 360) return Fail("fly: longitude out of range");
      // The host keeps longitudes from 0 up to 360 degrees east.
      changes.push_back([v](UserAircraft& u) { u.position.lon = HostLongitude(v * 3600); });
    } else if (key == "alt") {
      changes.push_back([v](UserAircraft& u) { u.position.alt = v; });
    } else if (key == "hdg") {
      // fmod keeps the sign: 450 becomes 90, but -90 stays -90 and is stored as a negative angle,
      // which readers must wrap themselves.
      changes.push_back(
          [v](UserAircraft& u) { u.orientation.y = std::fmod(v, 360.0) * kPi / 180.0; });
    } else if (key == "spd") {
      if (v < 0) return Fail("fly: negative speed");
      changes.push_back([v](UserAircraft& u) { u.speedKnots = v; });
    } else if (key == "vs") {
      changes.push_back([v](UserAircraft& u) { u.verticalSpeedFpm = v; });
    } else {
      return Fail("fly: unknown item '" + key + "'; " + usage);
    }
  }
  // One update applies the changes in the order typed, so when an item is given twice the later
  // value stays.
  Host::Get().world.UpdateUser([&](UserAircraft& user) {
    for (auto& change : changes) change(user);
  });
  return Ok();
}

CommandRunner::Result CommandRunner::Com1(const Args& a) {
  double mhz;
  if (a.size() != 2 || !ParseDouble(a[1].text, &mhz)) return Fail(UsageOf("com1"));
  // 100 is accepted and 200 is not.
  if (mhz < 100 || mhz >= 200) return Fail("com1: " + a[1].text + " is not a COM frequency");
  Host::Get().world.UpdateUser([mhz](UserAircraft& user) { user.com1 = float(mhz); });
  return Ok();
}

CommandRunner::Result CommandRunner::Xpdr(const Args& a) {
  const std::string usage = UsageOf("xpdr");
  // -1 stands for no reply given, in which case the reply light is left as it was.
  long mode, reply = -1;
  if ((a.size() != 3 && a.size() != 5) || !ParseInt(a[2].text, &mode)) return Fail(usage);
  const std::string& code = a[1].text;
  if (code.empty() || code.size() > 4 || code.find_first_not_of("01234567") != std::string::npos)
    return Fail("xpdr: bad transponder code '" + code + "' (up to four digits 0-7)");
  if (a.size() == 5 &&
      (a[3].text != "reply" || !ParseInt(a[4].text, &reply) || (reply != 0 && reply != 1)))
    return Fail(usage);
  // The digits are read as a decimal number, not as octal, so 7000 is stored as 7000 and 0021 as
  // 21; leading zeros have to be put back when it is shown.
  float codeValue = float(std::atoi(code.c_str()));
  Host::Get().world.UpdateUser([&](UserAircraft& user) {
    user.transponderCode = codeValue;
    user.transponderMode = int(mode);
    if (reply >= 0) user.replyLight = int(reply);
  });
  return Ok();
}

// ------------------------------------------------------------------ time

CommandRunner::Result CommandRunner::Wait(const Args& a) {
  double seconds;
  if (!ParseSeconds(a, &seconds)) return Fail(UsageOf("wait"));
  auto end = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double>(seconds));
  // The end is tested between frames, so the wait can run over by part of a frame; wait 0 runs
  // none.
  while (std::chrono::steady_clock::now() < end) {
    if (Stopped()) return Fail("interrupted");
    Tick();
  }
  return Ok();
}

CommandRunner::Result CommandRunner::Frames(const Args& a) {
  long n;
  if (a.size() != 2 || !ParseInt(a[1].text, &n) || n < 0) return Fail(UsageOf("frames"));
  for (long i = 0; i < n; ++i) {
    if (Stopped()) return Fail("interrupted");
    // No sleep here: the frames run as fast as they can, each with the nominal length, 0.05 s at a
    // rate of 20. That makes the step independent of the machine's speed.
    Frame(float(1.0 / pacer_.Rate()));
  }
  return Ok();
}

CommandRunner::Result CommandRunner::SetTimeoutCmd(const Args& a) {
  double seconds;
  if (!ParseSeconds(a, &seconds)) return Fail(UsageOf("timeout"));
  // Takes effect from the next WaitUntil, which reads it when it starts.
  timeout_ = seconds;
  return Ok();
}

// ---------------------------------------------------------------- scripts

int CommandRunner::RunScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Print("flyhost: cannot read script " + path);
    return 1;
  }
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::vector<Token> tokens;
    std::string error;
    // Lines without a command are passed over without an echo but still count for the line number.
    // A line that cannot be split goes on to Execute, which splits it again and returns the error
    // to report.
    if (Tokenize(line, &tokens, &error) && tokens.empty()) continue;
    Print("> " + line);
    Result result = Execute(line);
    if (!result.ok) {
      Print("flyhost: " + name + ":" + std::to_string(number) + ": " + result.error);
      return 1;
    }
    // Checked before the stop flag, so a script that reached quit ends with 0 even if a stop was
    // raised meanwhile.
    if (result.quit) return 0;
    // Many commands never look at the flag and succeed; this keeps the next line from running.
    if (Stopped()) {
      Print("flyhost: " + name + ":" + std::to_string(number) + ": interrupted");
      return 1;
    }
  }
  return 0;
}

}  // namespace flyhost
