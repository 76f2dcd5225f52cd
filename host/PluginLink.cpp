#include "host/PluginLink.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#endif

#include "host/DynamicLibrary.h"
#include "host/HostApi.h"

namespace flyhost {

#ifdef _WIN32
bool ThreadSchedule(uint64_t*, uint64_t*) { return false; }
#else
// Linux keeps both per thread. The file stays open for the thread's life and
// is read from its start each time: every frame's call reads it, and opening
// it anew cost four system calls a frame, most of an idle frame's time.
bool ThreadSchedule(uint64_t* runNs, uint64_t* queuedNs) {
  struct OwnFile {
    int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    ~OwnFile() {
      if (fd >= 0) close(fd);
    }
  };
  thread_local OwnFile file;
  if (file.fd < 0) return false;
  char text[128];
  const ssize_t n = pread(file.fd, text, sizeof text, 0);
  if (n <= 0) return false;
  // "RUN QUEUED SLICES\n"; sscanf took twice the rest of the frame.
  const char* end = text + n;
  uint64_t run = 0, queued = 0;
  auto first = std::from_chars(text, end, run);
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return false;
  if (std::from_chars(first.ptr + 1, end, queued).ec != std::errc()) return false;
  *runNs = run;
  *queuedNs = queued;
  return true;
}
#endif

#ifdef _WIN32
CallWatch* CallWatch::Get() { return nullptr; }
CallWatch* CallWatch::Make(long) { return nullptr; }
#else
namespace {

std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The system call a blocked thread sits in, named where it is a usual one.
std::string SyscallName(const std::string& line) {
  std::istringstream in(line);
  std::string first;
  in >> first;
  if (first.empty()) return "";
  if (first == "running") return "running";
  if (first == "-1") return "no system call (a page fault or the kernel's own work)";
  std::string name;
#if defined(__x86_64__)
  static const struct {
    const char* number;
    const char* name;
  } kNames[] = {
      {"0", "read"},         {"1", "write"},      {"7", "poll"},       {"9", "mmap"},
      {"10", "mprotect"},    {"11", "munmap"},    {"17", "pread64"},   {"20", "writev"},
      {"23", "select"},      {"35", "nanosleep"}, {"44", "sendto"},    {"45", "recvfrom"},
      {"46", "sendmsg"},     {"47", "recvmsg"},   {"61", "wait4"},     {"74", "fsync"},
      {"82", "rename"},      {"87", "unlink"},    {"202", "futex"},    {"230", "clock_nanosleep"},
      {"232", "epoll_wait"}, {"257", "openat"},   {"270", "pselect6"}, {"271", "ppoll"},
      {"281", "epoll_pwait"}};
  for (auto& entry : kNames)
    if (first == entry.number) name = entry.name;
#endif
  return "system call " + first + (name.empty() ? "" : " " + name);
}

// "[<0>] futex_wait_queue+0x60/0x90" lines: the first functions' names.
std::string KernelStack(const std::string& text, int depth) {
  std::istringstream in(text);
  std::string line, out;
  while (depth-- > 0 && std::getline(in, line)) {
    size_t from = line.find(']');
    from = from == std::string::npos ? 0 : line.find_first_not_of(' ', from + 1);
    if (from == std::string::npos) break;
    std::string name = line.substr(from, line.find('+', from) - from);
    out += (out.empty() ? "" : " < ") + name;
  }
  return out;
}

class ProcCallWatch final : public CallWatch {
 public:
  explicit ProcCallWatch(long ms) : ms_(ms) {
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer_ >= 0) std::thread([this] { Run(); }).detach();  // lives as long as flyhost
  }
  bool Ok() const { return timer_ >= 0; }

  void Begin() override {
    thread_local const pid_t tid = pid_t(syscall(SYS_gettid));
    tid_.store(tid, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      ++call_;
      active_ = true;
      seen_.clear();
    }
    itimerspec at{};
    at.it_value.tv_sec = ms_ / 1000;
    at.it_value.tv_nsec = (ms_ % 1000) * 1000000;
    timerfd_settime(timer_, 0, &at, nullptr);
  }

  std::string End() override {
    itimerspec off{};
    timerfd_settime(timer_, 0, &off, nullptr);
    std::lock_guard lock(mutex_);
    active_ = false;
    return std::move(seen_);
  }

 private:
  void Run() {
    uint64_t expiries = 0;
    while (read(timer_, &expiries, sizeof expiries) == ssize_t(sizeof expiries)) {
      uint64_t call;
      {
        std::lock_guard lock(mutex_);
        if (!active_) continue;
        call = call_;
      }
      const std::string task = "/proc/self/task/" + std::to_string(tid_.load()) + "/";
      std::string wchan = ReadProcFile(task + "wchan");
      std::string sys = SyscallName(ReadProcFile(task + "syscall"));
      std::string stack = KernelStack(ReadProcFile(task + "stack"), 6);
      std::string seen = "after " + std::to_string(ms_) + " ms waiting in " +
                         (wchan.empty() || wchan == "0" ? "-" : wchan) + ", " + sys;
      if (!stack.empty()) seen += ", kernel stack " + stack;
      {
        std::lock_guard lock(mutex_);
        if (active_ && call == call_ && seen_.empty()) seen_ = seen;
      }
    }
  }

  const long ms_;
  int timer_ = -1;
  std::atomic<pid_t> tid_{0};
  std::mutex mutex_;
  uint64_t call_ = 0;
  bool active_ = false;
  std::string seen_;
};

}  // namespace

CallWatch* CallWatch::Make(long ms) {
  auto* made = new ProcCallWatch(ms);
  if (made->Ok()) return made;
  delete made;
  return nullptr;
}

CallWatch* CallWatch::Get() {
  static CallWatch* const watch = []() -> CallWatch* {
    const char* text = std::getenv("FLYHOST_WATCH_CALLS");
    long ms = text ? std::atol(text) : 0;
    return ms > 0 ? Make(ms) : nullptr;
  }();
  return watch;
}
#endif

namespace {
// Guards the process-wide address; OwnAddress returns a copy, so no caller reads the string while
// it is being replaced.
std::mutex g_addressMutex;
std::string g_ownAddress;
}  // namespace

std::string OwnAddress() {
  std::lock_guard lock(g_addressMutex);
  return g_ownAddress;
}

void SetOwnAddress(const std::string& address) {
  std::lock_guard lock(g_addressMutex);
  g_ownAddress = address;
}

PluginLink::~PluginLink() { Kill(); }

bool PluginLink::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (loaded_) return fail("a plug-in is already loaded: " + path_);
  if (path.empty()) return fail("no plug-in file given");

  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) full = path;
  if (!std::filesystem::is_regular_file(full, ec)) return fail("plug-in file not found: " + full);

  std::string why;
  void* library = dynlib::Open(full, &why);
  if (!library) return fail("cannot load plug-in " + full + ": " + why);

  PluginEntryPoints entries;
  std::string missing;
  auto find = [&](const char* name) -> void* {
    void* symbol = dynlib::Symbol(library, name);
    if (!symbol) missing += std::string(missing.empty() ? "" : ", ") + name;
    return symbol;
  };
  entries.getSDKVersion = reinterpret_cast<DLLGetSDKVersionFn>(find("DLLGetSDKVersion"));
  entries.initPrivate = reinterpret_cast<DLLInitPrivateFn>(find("DLLInitPrivate"));
  entries.getReferenceNumber =
      reinterpret_cast<DLLGetReferenceNumberFn>(find("DLLGetReferenceNumber"));
  entries.init = reinterpret_cast<DLLInitFn>(find("DLLInit"));
  entries.kill = reinterpret_cast<DLLKillFn>(find("DLLKill"));
  if (!missing.empty()) {
    dynlib::Close(library);
    return fail("plug-in " + full + " lacks the entry point(s): " + missing);
  }

  library_ = library;
  entries_ = entries;
  path_ = full;
  loaded_ = true;
  return true;
}

bool PluginLink::Attach(const PluginEntryPoints& entries, std::string* error) {
  if (loaded_) {
    if (error) *error = "a plug-in is already loaded: " + path_;
    return false;
  }
  if (!entries.getSDKVersion || !entries.initPrivate || !entries.getReferenceNumber ||
      !entries.init || !entries.kill) {
    if (error) *error = "an entry point of the linked plug-in is missing";
    return false;
  }
  entries_ = entries;
  // No library handle is stored for linked functions, so Kill has nothing to close.
  path_ = "(linked)";
  loaded_ = true;
  return true;
}

bool PluginLink::Start(std::string* error, int32_t reference) {
  if (!loaded_) {
    if (error) *error = "no plug-in loaded";
    return false;
  }
  if (started_) {
    if (error) *error = "the plug-in is already started";
    return false;
  }
  warnings_.clear();

  sdkVersion_ = entries_.getSDKVersion();
  if (sdkVersion_ != kSdkVersion)
    warnings_.push_back("plug-in reports SDK version " + std::to_string(sdkVersion_) +
                        ", the host speaks " + std::to_string(kSdkVersion));

  // The table is a member because the plug-in receives its address and may keep it after
  // initPrivate returns.
  BuildHostTable(table_);
  reference_ = reference;
  int32_t answered = entries_.initPrivate(&table_, reference);
  if (answered != reference)
    warnings_.push_back("DLLInitPrivate answered " + std::to_string(answered) +
                        " for reference number " + std::to_string(reference));
  int32_t kept = entries_.getReferenceNumber();
  if (kept != reference)
    warnings_.push_back("DLLGetReferenceNumber answered " + std::to_string(kept) + " instead of " +
                        std::to_string(reference));

  // Cleared before init, so a callback slot the plug-in does not fill stays empty.
  std::memset(&callbacks_, 0, sizeof callbacks_);
  std::memset(&identity_, 0, sizeof identity_);
  handle_ = PluginHandleFor(reference);
  int32_t initResult = entries_.init(&callbacks_, &identity_);
  if (initResult != 1) warnings_.push_back("DLLInit answered " + std::to_string(initResult));
  // The texts are the plug-in's; never trust them to be terminated.
  identity_.title[sizeof identity_.title - 1] = 0;
  identity_.none[sizeof identity_.none - 1] = 0;
  identity_.author[sizeof identity_.author - 1] = 0;
  identity_.version[sizeof identity_.version - 1] = 0;
  identity_.email[sizeof identity_.email - 1] = 0;

  started_ = true;
  // Has to follow init, which fills in the callback; its answer is not used.
  MenuSetup();
  return true;
}

void PluginLink::Kill() {
  const auto start = std::chrono::steady_clock::now();
  if (started_) {
    started_ = false;
    entries_.kill();
  }
  std::memset(&callbacks_, 0, sizeof callbacks_);
  if (library_) {
    dynlib::Close(library_);
    library_ = nullptr;
  }
  entries_ = PluginEntryPoints{};
  loaded_ = false;
  unloadMs_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void PluginLink::Idle(float elapsedSeconds) {
  // An empty slot means the plug-in takes no such event, and nothing is called; the event methods
  // below do the same.
  if (auto fn = Slot<IdleCallbackFn>(kCbIdle)) Timed([&] { fn(elapsedSeconds); });
}

void PluginLink::Key(int32_t key, int32_t modifiers) {
  if (auto fn = Slot<KeyCallbackFn>(kCbKey)) Timed([&] { fn(key, modifiers); });
}

int32_t PluginLink::WindowEvent(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                                uint32_t datum) {
  if (auto fn = Slot<WindowEventCallbackFn>(kCbWindowEvent))
    return Timed([&] { return fn(owner, window, component, event, datum); });
  // Without a callback the answer is 0, which a caller cannot tell from a plug-in that answered 0.
  return 0;
}

void PluginLink::TrafficReset() {
  if (auto fn = Slot<EmptyCallbackFn>(kCbTrafficReset)) Timed([&] { fn(); });
}

void PluginLink::Empty() {
  if (auto fn = Slot<EmptyCallbackFn>(kCbEmpty)) Timed([&] { fn(); });
}

int32_t PluginLink::MenuSetup() {
  if (auto fn = Slot<MenuSetupCallbackFn>(kCbMenuSetup)) return Timed([&] { return fn(); });
  return 0;
}

}  // namespace flyhost
