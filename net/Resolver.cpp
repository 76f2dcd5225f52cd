#include "net/Resolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The longest unload waits for a look-up that has not ended.
constexpr std::chrono::milliseconds kUnloadWait{500};

bool SystemLookUpAddress(const std::string& name, in_addr* address) {
  platform::StartSockets();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

std::string SystemLookUpName(in_addr address) {
  platform::StartSockets();
  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  socket.sin_addr = address;
  char name[NI_MAXHOST] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&socket), sizeof socket, name, sizeof name, nullptr,
                  0, 0) != 0)
    return "";
  return name;
}

std::string Numbers(in_addr address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// A look-up may hang as long as the resolver likes. Finished workers are
// joined as new ones start or at the next stop; a stop waits for each at most
// the bound and keeps those still running, never detached (a detached thread
// that ended confuses the sanitizers' thread registry once thread ids wrap),
// to join them later. Such a worker touches only what it owns (its shared
// state and copies): the module's code stays mapped after unload (linked with
// -z nodelete), its state may not.
class Workers {
 public:
  // At the process's end: one still inside the resolver past the bound is
  // left to the end, in a list that is never destroyed.
  ~Workers() {
    Stop(kUnloadWait);
    std::lock_guard<std::mutex> lock(mutex_);
    if (workers_.empty()) return;
    static auto* left = new std::vector<Worker>;
    for (Worker& w : workers_) left->push_back(std::move(w));
    workers_.clear();
  }
  template <typename Work>
  void Start(Work work) {
    std::lock_guard<std::mutex> lock(mutex_);
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([work, done] {
                          work();
                          *done = true;
                        }),
                        done});
  }
  void Stop(std::chrono::milliseconds bound) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (Worker& w : workers_)
      while (!*w.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    JoinFinished();
  }
  size_t Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Under mutex_. A worker marked done has only its return left: the join
  // waits for no look-up.
  void JoinFinished() {
    for (size_t i = 0; i < workers_.size();) {
      if (*workers_[i].done) {
        workers_[i].thread.join();
        workers_.erase(workers_.begin() + long(i));
      } else {
        ++i;
      }
    }
  }
  std::mutex mutex_;
  std::vector<Worker> workers_;
};
Workers s_workers;

// The connection's local address and name; shared with the worker that
// looks the name up, which may outlive the module's state.
struct LocalName {
  std::mutex mutex;
  in_addr address{};
  std::string name;
  unsigned lookUp = 0;  // the connection whose name is wanted
};
std::shared_ptr<LocalName> s_local = std::make_shared<LocalName>();

}  // namespace

bool (*g_lookUpAddress)(const std::string&, in_addr*) = &SystemLookUpAddress;
std::string (*g_lookUpName)(in_addr) = &SystemLookUpName;

// The worker's part: it owns its look-up through the shared pointer.
struct LookUpWork {
  static void Finish(CServerLookUp& lookUp, bool found, in_addr address) {
    std::lock_guard<std::mutex> lock(lookUp.mutex_);
    lookUp.done_ = true;
    lookUp.found_ = found;
    lookUp.address_ = address;
  }
};

std::shared_ptr<CServerLookUp> CServerLookUp::Start(const std::string& name) {
  auto lookUp = std::make_shared<CServerLookUp>();
  platform::StartSockets();
  in_addr numeric{};
  if (inet_pton(AF_INET, name.c_str(), &numeric) == 1) {
    LookUpWork::Finish(*lookUp, true, numeric);
    return lookUp;
  }
  auto lookUpAddress = g_lookUpAddress;
  s_workers.Start([lookUp, lookUpAddress, name] {
    in_addr found{};
    bool ok = lookUpAddress(name, &found);
    LookUpWork::Finish(*lookUp, ok, found);
  });
  return lookUp;
}

bool CServerLookUp::Ended(in_addr* address, bool* found) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!done_) return false;
  *address = address_;
  *found = found_;
  return true;
}

void StartLocalNameLookUp(in_addr address) {
  unsigned number;
  {
    std::lock_guard<std::mutex> lock(s_local->mutex);
    s_local->address = address;
    s_local->name = Numbers(address);
    number = ++s_local->lookUp;
  }
  auto lookUpName = g_lookUpName;
  s_workers.Start([local = s_local, address, number, lookUpName] {
    std::string name = lookUpName(address);
    std::lock_guard<std::mutex> lock(local->mutex);
    if (number == local->lookUp && !name.empty()) local->name = name;
  });
}

in_addr LocalAddress() {
  std::lock_guard<std::mutex> lock(s_local->mutex);
  return s_local->address;
}

std::string LocalHostName() {
  std::lock_guard<std::mutex> lock(s_local->mutex);
  return s_local->name;
}

void StopNameLookUps() { s_workers.Stop(kUnloadWait); }

size_t NameLookUpsKept() { return s_workers.Running(); }
