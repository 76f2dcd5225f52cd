// flyhost: loads a plug-in, runs the frame loop and turns console or script
// commands into the plug-in's events. Everything that touches the plug-in
// runs on the main thread; the console reader only queues lines.
#ifdef _WIN32
#include <windows.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <pthread.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/AudioDevice.h"
#include "host/Commands.h"
#include "host/Host.h"
#include "host/PluginLink.h"
#include "host/app/LineEditor.h"
#include "platform/ConfigFolder.h"
#include "platform/ErrorText.h"

namespace {

std::atomic<bool> g_stop{false};
// The line editor while a person types at the terminal: Ctrl-C is its.
std::atomic<flyhost::LineEditor*> g_editor{nullptr};

// How long a stop may take before flyhost ends without finishing: a wait that
// no signal interrupts (a script that is a FIFO, a stuck plug-in) must not
// keep it alive.
constexpr auto kStopGrace = std::chrono::seconds(2);

// An unload that takes longer is told: the simulator waits for it.
constexpr double kSlowUnloadMs = 100;

// SIGINT and SIGTERM are taken by one thread with sigwait, never by a
// handler, so no blocked call anywhere restarts past them. At the terminal
// SIGINT (Ctrl-C) goes to the line editor, which cancels the typed line as a
// shell does. Otherwise the first asks the frame loop to stop; if flyhost has
// not ended after kStopGrace, or at a second signal, it ends at once with
// 128 + the signal.
#ifdef _WIN32
// Windows: Ctrl-C and Ctrl-Break (and closing the console) call the
// handler on a thread of their own; the first asks the frame loop to stop,
// a second or kStopGrace later ends flyhost at once.
std::atomic<int> g_stopRequests{0};

BOOL WINAPI OnConsoleStop(DWORD) {
  if (g_stopRequests++ > 0) ExitProcess(130);
  g_stop = true;
  std::thread([] {
    std::this_thread::sleep_for(kStopGrace);
    flyhost::FlushConsole(std::chrono::milliseconds(500));
    std::fflush(stdout);
    flyhost::Host::Get().settings.Flush(std::chrono::milliseconds(500));
    ExitProcess(130);
  }).detach();
  return TRUE;
}

void WatchConsoleStops() { SetConsoleCtrlHandler(&OnConsoleStop, TRUE); }
#else
void BlockStopSignals(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, set, nullptr);  // inherited by every later thread
}

void WatchStopSignals(sigset_t set) {
  std::thread([set] {
    int signal = 0;
    for (;;) {
      if (sigwait(&set, &signal) != 0) return;
      flyhost::LineEditor* editor = g_editor.load();
      if (signal != SIGINT || !editor || !editor->Interrupt()) break;
    }
    g_stop = true;
    auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    sigset_t pending;
    while (std::chrono::steady_clock::now() < deadline) {
      sigpending(&pending);
      if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    flyhost::FlushConsole(std::chrono::milliseconds(500));
    std::fflush(stdout);
    flyhost::Host::Get().settings.Flush(std::chrono::milliseconds(500));
    flyhost::RestoreTerminalNow();
    _exit(128 + signal);
  }).detach();
}
#endif

struct Options {
  std::string plugin, root, settings, ip, script, airports, mic, speaker, log;
  double rate = 30;
  bool verbose = false;
};

// Both follow the one rule of platform/ConfigFolder.h; empty when no folder
// can be named (no usable XDG variable and no home).
std::string DefaultAirportsFile() {
  std::string folder = platform::CacheFolder();
  return folder.empty() ? "" : folder + "/airport-data/airports.json";
}

// Each simulated computer (--ip) has a file of its own: two instances
// started side by side would otherwise write each other's callsign.
std::string DefaultSettingsFile(const std::string& ip = "") {
  std::string folder = platform::ConfigFolder();
  if (folder.empty()) return "";
  return folder + (ip.empty() ? "/flyhost.ini" : "/flyhost-" + ip + ".ini");
}

// The defaults are shown as they are on this machine.
std::string Usage() {
  std::string settings = DefaultSettingsFile(), airports = DefaultAirportsFile();
  return "usage: flyhost --plugin PATH --root DIR [--settings FILE] [--ip ADDR] [--script FILE]\n"
         "               [--rate HZ] [--airports FILE] [--mic WAV] [--speaker WAV]\n"
         "               [-v] [--log FILE] [--help]\n"
         "  --plugin    the plug-in file to load (e.g. CorvaLink.so)\n"
         "  --root      the simulator's working directory (the plug-in's data files)\n"
         "  --settings  the settings file (default " +
         (settings.empty() ? "none: no home folder" : settings) +
         ")\n"
         "              with --ip ADDR: flyhost-ADDR.ini beside it, one per simulated computer\n"
         "  --ip        this simulated computer's own address, e.g. 127.0.0.3\n"
         "  --script    run the commands of FILE instead of the console; exit 1 on a failure\n"
         "  --rate      frames per second (default 30)\n"
         "  --mic       a WAV file read as the microphone of peer voice\n"
         "  --speaker   a WAV file written as the speaker of peer voice\n"
         "  -v          print the plug-in's log (protocol detail) on the console, as [log]\n"
         "  --log       append the plug-in's log to FILE\n"
         "  --airports  the airport data (default the file scripts/setup fetches,\n"
         "              " +
         (airports.empty() ? "none: no home folder" : airports) + ")\n";
}

// 0 go on, 1 bad arguments, 2 help shown.
int ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage().c_str(), stdout);
      return 2;
    }
    if (arg == "-v" || arg == "--verbose") {
      o->verbose = true;
      continue;
    }
    std::string* target = arg == "--plugin"     ? &o->plugin
                          : arg == "--root"     ? &o->root
                          : arg == "--settings" ? &o->settings
                          : arg == "--ip"       ? &o->ip
                          : arg == "--script"   ? &o->script
                          : arg == "--airports" ? &o->airports
                          : arg == "--mic"      ? &o->mic
                          : arg == "--speaker"  ? &o->speaker
                          : arg == "--log"      ? &o->log
                                                : nullptr;
    if (!target && arg != "--rate") {
      std::fprintf(stderr, "flyhost: unknown option %s\n%s", arg.c_str(), Usage().c_str());
      return 1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "flyhost: %s needs a value\n", arg.c_str());
      return 1;
    }
    std::string value = argv[++i];
    if (target) {
      *target = value;
      continue;
    }
    char* end = nullptr;
    o->rate = std::strtod(value.c_str(), &end);
    if (*end != 0 || !(o->rate >= 0.1) || o->rate > 1000) {
      std::fprintf(stderr, "flyhost: bad --rate %s (frames per second, 0.1 to 1000)\n",
                   value.c_str());
      return 1;
    }
  }
  in_addr address{};
  if (!o->ip.empty() && inet_pton(AF_INET, o->ip.c_str(), &address) != 1) {
    std::fprintf(stderr, "flyhost: bad --ip %s (an IPv4 address such as 127.0.0.3)\n",
                 o->ip.c_str());
    return 1;
  }
  if (o->plugin.empty() || o->root.empty()) {
    std::fprintf(stderr, "flyhost: --plugin and --root are required\n%s", Usage().c_str());
    return 1;
  }
  return 0;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Lines from stdin, handed to the frame thread.
class ConsoleQueue {
 public:
  void Push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  void Close() { closed_ = true; }
  bool Pop(std::string* line) {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return false;
    *line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }
  bool Closed() const { return closed_; }

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
  std::atomic<bool> closed_{false};
};

// Lines from the queue run on this thread between frames, until quit, the
// end of input or a stop signal.
int RunQueued(flyhost::CommandRunner& runner, ConsoleQueue& queue,
              flyhost::LineEditor* editor = nullptr) {
  while (!g_stop) {
    // Read before draining: every line came before the close.
    bool closed = queue.Closed();
    std::string line;
    while (queue.Pop(&line)) {
      if (editor) editor->Remember(line);
      auto result = runner.Execute(line);
      if (!result.ok) runner.Print("error: " + result.error);
      if (result.quit) return 0;
    }
    if (closed) return 0;  // end of input ends the console
    runner.Tick();
  }
  return 0;
}

// A script or a pipe: lines as they come.
int RunConsole(flyhost::CommandRunner& runner) {
  // Shared with the reader, which is detached: it may sit in a blocking read
  // when we quit and must not outlive the queue.
  auto queue = std::make_shared<ConsoleQueue>();
  std::thread([queue] {
    std::string line;
    while (std::getline(std::cin, line)) queue->Push(line);
    queue->Close();
  }).detach();
  return RunQueued(runner, *queue);
}

// A person at a terminal: the line editor reads, and stops when we do.
int RunTerminal(flyhost::CommandRunner& runner, flyhost::LineEditor& editor) {
  ConsoleQueue queue;
  std::thread reader([&] {
    std::string line;
    while (editor.ReadLine(&line)) queue.Push(line);
    queue.Close();
  });
  int code = RunQueued(runner, queue, &editor);
  g_editor = nullptr;  // a Ctrl-C from now on ends flyhost
  editor.Stop();
  reader.join();
  editor.End();
  return code;
}

// The console's history, kept between runs; empty when there is no folder.
std::string HistoryFile() {
  std::string folder = platform::StateFolder();
  std::error_code ec;
  if (folder.empty() || (std::filesystem::create_directories(folder, ec), ec)) return "";
  return folder + "/flyhost_history";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int parsed = ParseArgs(argc, argv, &options);
  if (parsed == 2) return 0;
  if (parsed != 0) return 2;

    // Before any thread starts, so that none of them takes the signals (a child
    // process started later must unblock them).
#ifdef _WIN32
  WatchConsoleStops();
#else
  sigset_t stopSignals;
  BlockStopSignals(&stopSignals);
  WatchStopSignals(stopSignals);
#endif

  // Paths given on the command line are relative to where flyhost started.
  std::string pluginPath = Absolute(options.plugin);
  std::string settingsPath =
      options.settings.empty() ? DefaultSettingsFile(options.ip) : options.settings;
  if (settingsPath.empty()) {
    std::fprintf(stderr,
                 "flyhost: no configuration folder (no home folder and no absolute "
                 "XDG_CONFIG_HOME); give --settings FILE\n");
    return 2;
  }
  settingsPath = Absolute(settingsPath);
  std::string scriptPath = options.script.empty() ? "" : Absolute(options.script);
  std::string airportsPath = options.airports.empty() ? DefaultAirportsFile() : options.airports;
  if (!airportsPath.empty()) airportsPath = Absolute(airportsPath);

  if (chdir(options.root.c_str()) != 0) {
    std::fprintf(stderr, "flyhost: cannot enter root %s: %s\n", options.root.c_str(),
                 platform::ErrorText(errno).c_str());
    return 2;
  }

  auto& host = flyhost::Host::Get();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ec);
  std::string error;
  if (!host.settings.Load(settingsPath, &error))
    std::fprintf(stderr, "flyhost: settings %s: %s\n", settingsPath.c_str(), error.c_str());
  if (airportsPath.empty())
    std::fprintf(stderr,
                 "flyhost: warning: no airport data (no home folder); there are no "
                 "airports\n");
  else if (!host.airports.Load(airportsPath, &error))
    std::fprintf(stderr, "flyhost: warning: no airport data (%s: %s); there are no airports\n",
                 airportsPath.c_str(), error.c_str());
  flyhost::SetOwnAddress(options.ip);
  flyhost::SetOwnMachineAddress(options.ip);
  if (!options.mic.empty()) flyhost::SetMicrophoneFile(Absolute(options.mic));
  if (!options.speaker.empty()) flyhost::SetSpeakerFile(Absolute(options.speaker));
  host.media.SetLibraryDir(std::filesystem::path(pluginPath).parent_path().string());

#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif

  // A person at a terminal gets the line editor; scripts and pipes read
  // lines as they come.
  flyhost::LineEditor editor;
  bool terminal = scriptPath.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (terminal) std::setlocale(LC_CTYPE, "");  // the editor reads the terminal's characters

  flyhost::PluginLink link;
  flyhost::CommandRunner runner(
      link, terminal ? flyhost::CommandRunner::Printer(
                           [&editor](const std::string& line) { editor.Print(line); })
                     : flyhost::CommandRunner::Printer());
  runner.SetRate(options.rate);
  // The plug-in's log: on the console with -v, in a file with --log.
  std::FILE* logFile = nullptr;
  if (!options.log.empty()) {
#ifdef _WIN32
    int fd = open(Absolute(options.log).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_BINARY, 0600);
#else
    int fd = open(Absolute(options.log).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
#endif
    logFile = fd < 0 ? nullptr : fdopen(fd, "a");
    if (!logFile) {
      std::fprintf(stderr, "flyhost: cannot write the log %s: %s\n", options.log.c_str(),
                   platform::ErrorText(errno).c_str());
      return 2;
    }
  }
  if (options.verbose || logFile)
    host.log.SetSink([&runner, logFile, verbose = options.verbose](const std::string& line) {
      if (verbose) runner.Print("[log] " + line);
      if (logFile) {
        std::fprintf(logFile, "%s\n", line.c_str());
        std::fflush(logFile);
      }
    });
  runner.SetStopFlag(&g_stop);

  if (!link.Load(pluginPath, &error) || !link.Start(&error)) {
    std::fprintf(stderr, "flyhost: %s\n", error.c_str());
    return 2;
  }
  for (auto& warning : link.Warnings())
    std::fprintf(stderr, "flyhost: warning: %s\n", warning.c_str());
  flyhost::FlushConsole();  // the plug-in's start lines first
  std::printf("flyhost: %s %s loaded\n", link.Identity().title, link.Identity().version);
  std::printf("flyhost: type 'help' for commands; 'menu Plugins CorvaLink' opens CorvaLink\n");
  std::fflush(stdout);

  int code = 0;
  if (!scriptPath.empty())
    code = runner.RunScript(scriptPath);
  else if (terminal && editor.Start(HistoryFile())) {
    g_editor = &editor;
    code = RunTerminal(runner, editor);
  } else
    code = RunConsole(runner);
  if (g_stop && !scriptPath.empty()) code = 1;  // the script did not finish

  link.Kill();
  host.settings.Flush();  // what the plug-in wrote as it ended too
  // Unloading holds the simulator as long as a frame would.
  if (link.UnloadMs() >= kSlowUnloadMs)
    std::fprintf(stderr, "flyhost: warning: unloading the plug-in took %.0f ms\n", link.UnloadMs());
  flyhost::FlushConsole();
  std::fflush(stdout);
  return code;
}
