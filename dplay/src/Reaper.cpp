#include "Reaper.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace dplay {

namespace {

struct Reaper {
  std::mutex mutex;
  std::condition_variable joined;
  std::deque<std::thread> queue;
  size_t pending = 0;    // handed over, not joined yet
  bool running = false;  // the joiner is in its loop
  std::thread joiner;    // the joiner now, or the last one (ended)
};

// Never destroyed: a joiner left at exit may still use it.
Reaper& TheReaper() {
  static Reaper* reaper = new Reaper;
  return *reaper;
}

void Reap(Reaper* r) {
  std::unique_lock lock(r->mutex);
  while (!r->queue.empty()) {
    std::thread t = std::move(r->queue.front());
    r->queue.pop_front();
    lock.unlock();
    t.join();
    lock.lock();
    --r->pending;
    r->joined.notify_all();
  }
  r->running = false;  // ends with nothing to join: the next hand-over starts one
}

// At exit (or the library's unload) the threads that end within a second
// are joined, and the joiner with them; one stuck in its handler is left to
// the process's end.
struct JoinAtExit {
  ~JoinAtExit() {
    Reaper& r = TheReaper();
    std::unique_lock lock(r.mutex);
    bool done = r.joined.wait_for(lock, std::chrono::seconds(1), [&] { return r.pending == 0; });
    std::thread joiner = std::move(r.joiner);
    lock.unlock();
    if (!joiner.joinable()) return;
    if (done)
      joiner.join();
    else
      joiner.detach();
  }
} g_joinAtExit;

}  // namespace

void JoinLater(std::thread thread) {
  if (!thread.joinable()) return;
  Reaper& r = TheReaper();
  std::thread last;
  {
    std::lock_guard lock(r.mutex);
    r.queue.push_back(std::move(thread));
    ++r.pending;
    if (r.running) return;
    last = std::move(r.joiner);
    r.running = true;
    r.joiner = std::thread(Reap, &r);
  }
  if (last.joinable()) last.join();  // out of its loop already: only its end is left
}

size_t ThreadsToJoin() {
  Reaper& r = TheReaper();
  std::lock_guard lock(r.mutex);
  return r.pending;
}

}  // namespace dplay
