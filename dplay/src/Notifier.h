// One thread of its own on which a voice object calls its application's
// handler. Its state is shared, so stopping never waits for a handler that
// is still running (the handler may be waiting for a lock its caller holds):
// such a thread is joined once it ends (JoinLater), and queued work is dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Reaper.h"

namespace dplay {

class Notifier {
 public:
  explicit Notifier(size_t maxQueued = 512) : s_(std::make_shared<State>()) {
    s_->max = maxQueued;
    thread_ = std::thread([s = s_] { Run(s); });
  }
  ~Notifier() { Stop(); }
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  bool Post(std::function<void()> work) {
    {
      std::lock_guard lock(s_->mutex);
      if (s_->stop || s_->queue.size() >= s_->max) return false;
      s_->queue.push_back(std::move(work));
    }
    s_->cv.notify_one();
    return true;
  }

  void Stop() {
    if (!thread_.joinable()) return;
    bool busy;
    {
      std::lock_guard lock(s_->mutex);
      s_->stop = true;
      s_->queue.clear();
      busy = s_->busy;
    }
    s_->cv.notify_one();
    if (busy || thread_.get_id() == std::this_thread::get_id())
      JoinLater(std::move(thread_));
    else
      thread_.join();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    size_t max = 512;
    bool stop = false;
    bool busy = false;
  };
  static void Run(std::shared_ptr<State> s) {
    std::unique_lock lock(s->mutex);
    for (;;) {
      s->cv.wait(lock, [&] { return s->stop || !s->queue.empty(); });
      if (s->stop) return;
      auto work = std::move(s->queue.front());
      s->queue.pop_front();
      s->busy = true;
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
      s->busy = false;
    }
  }
  std::shared_ptr<State> s_;
  std::thread thread_;
};

}  // namespace dplay
