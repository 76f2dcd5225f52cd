#include "host/PluginLink.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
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

namespace {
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
  if (auto fn = Slot<IdleCallbackFn>(kCbIdle)) Timed([&] { fn(elapsedSeconds); });
}

void PluginLink::Key(int32_t key, int32_t modifiers) {
  if (auto fn = Slot<KeyCallbackFn>(kCbKey)) Timed([&] { fn(key, modifiers); });
}

int32_t PluginLink::WindowEvent(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                                uint32_t datum) {
  if (auto fn = Slot<WindowEventCallbackFn>(kCbWindowEvent))
    return Timed([&] { return fn(owner, window, component, event, datum); });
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
