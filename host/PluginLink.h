// The host's end of one loaded plug-in: its five entry points, the host
// table handed to it and the callback record it filled in.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hostapi/HostTable.h"

namespace flyhost {

// One call into the plug-in: how long it took, and how long of that its
// thread ran and waited for a processor (-1 where the system does not say).
// The rest the thread was blocked, or the whole machine was held.
struct CallTime {
  double ms = 0;
  double runMs = -1;
  double queuedMs = -1;
  // Where the thread waited, read while the call still ran (see CallWatch);
  // empty when nobody watched.
  std::string waitedIn;
};

// With FLYHOST_WATCH_CALLS=MS in the environment, a call into the plug-in
// that runs longer than MS has its thread's wait channel, system call and
// kernel stack read by a thread of its own while the call still waits: a
// blocked call says what blocked it. Off by default: arming costs two
// system calls a call.
class CallWatch {
 public:
  // Null when not asked for (and on Windows).
  static CallWatch* Get();
  // A watch of its own reading after `ms`; never freed, as its thread uses
  // it to the end. Null on Windows.
  static CallWatch* Make(long ms);
  // Get(), the call begun on it.
  static CallWatch* Begun() {
    CallWatch* watch = Get();
    if (watch) watch->Begin();
    return watch;
  }
  virtual ~CallWatch() = default;
  virtual void Begin() = 0;
  // What was read of the call begun last; empty when it ended in time.
  virtual std::string End() = 0;
};

// The calling thread's processor time and run-queue wait so far, in ns.
bool ThreadSchedule(uint64_t* runNs, uint64_t* queuedNs);

// The handle HostGetPluginHandle answers for a reference number. Fixed, so
// that the front end knows the owner of the plug-in's windows.
inline int32_t PluginHandleFor(int32_t reference) { return 1000 + reference; }

// This simulated computer's own address (--ip); empty when not given.
std::string OwnAddress();
void SetOwnAddress(const std::string& address);

// The entry points, for a plug-in linked into the process (tests).
struct PluginEntryPoints {
  DLLGetSDKVersionFn getSDKVersion = nullptr;
  DLLInitPrivateFn initPrivate = nullptr;
  DLLGetReferenceNumberFn getReferenceNumber = nullptr;
  DLLInitFn init = nullptr;
  DLLKillFn kill = nullptr;
};

class PluginLink {
 public:
  static constexpr int32_t kSdkVersion = 200;
  static constexpr int32_t kDefaultReference = 7;

  PluginLink() = default;
  ~PluginLink();  // kills a started plug-in
  PluginLink(const PluginLink&) = delete;
  PluginLink& operator=(const PluginLink&) = delete;

  // dlopen + dlsym of the entry points. A relative path is made absolute
  // against the current directory now, so a later chdir does not matter.
  bool Load(const std::string& path, std::string* error);
  // Takes entry points that are already in the process; all five are needed.
  bool Attach(const PluginEntryPoints& entries, std::string* error);

  // The host's start order: SDK version, DLLInitPrivate, DLLInit, menu setup.
  // Fails only when nothing is loaded; oddities become Warnings().
  bool Start(std::string* error, int32_t reference = kDefaultReference);
  // DLLKill, then dlclose. Afterwards every callback is a no-op.
  void Kill();

  // The callbacks; an empty slot does nothing (and answers 0).
  void Idle(float elapsedSeconds);
  void Key(int32_t key, int32_t modifiers);
  int32_t WindowEvent(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                      uint32_t datum);
  void TrafficReset();
  void Empty();
  int32_t MenuSetup();

  bool Loaded() const { return loaded_; }
  bool Started() const { return started_; }
  const std::string& Path() const { return path_; }
  const PluginIdentityRecord& Identity() const { return identity_; }
  const PluginCallbackRecord& Callbacks() const { return callbacks_; }
  int32_t Handle() const { return handle_; }
  int32_t Reference() const { return reference_; }
  int32_t SdkVersion() const { return sdkVersion_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // The longest single call into the plug-in (every callback: idle, window,
  // key and menu events) since it was last set to 0, in milliseconds; what
  // `expect frames below` checks.
  CallTime* LongestCall() { return &longestCall_; }
  // How long the last Kill took (DLLKill and dlclose), in milliseconds.
  double UnloadMs() const { return unloadMs_; }

 private:
  template <typename Fn>
  Fn Slot(int index) const {
    return reinterpret_cast<Fn>(callbacks_.slot[index]);
  }
  // Runs one call into the plug-in and keeps the longest.
  template <typename Call>
  auto Timed(Call call) -> decltype(call());

  PluginEntryPoints entries_;
  void* library_ = nullptr;
  bool loaded_ = false;
  bool started_ = false;
  std::string path_;
  HostApiTable table_{};
  PluginCallbackRecord callbacks_{};
  PluginIdentityRecord identity_{};
  int32_t handle_ = 0;
  int32_t reference_ = 0;
  int32_t sdkVersion_ = 0;
  std::vector<std::string> warnings_;
  CallTime longestCall_;
  double unloadMs_ = 0;
};

template <typename Call>
auto PluginLink::Timed(Call call) -> decltype(call()) {
  struct Stopwatch {
    CallTime* longest;
    uint64_t run = 0, queued = 0;
    bool scheduled = ThreadSchedule(&run, &queued);
    CallWatch* callWatch = CallWatch::Begun();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Stopwatch() {
      double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      std::string waitedIn = callWatch ? callWatch->End() : std::string();
      if (ms <= longest->ms) return;
      *longest = CallTime{};
      longest->ms = ms;
      longest->waitedIn = std::move(waitedIn);
      uint64_t runNow = 0, queuedNow = 0;
      if (scheduled && ThreadSchedule(&runNow, &queuedNow)) {
        longest->runMs = double(runNow - run) / 1e6;
        longest->queuedMs = double(queuedNow - queued) / 1e6;
      }
    }
  } watch{&longestCall_};
  return call();
}

}  // namespace flyhost
