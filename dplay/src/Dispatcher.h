// The worker threads on which an object calls its application's handler.
// Work of one lane always runs on the same thread, in order (so everything
// about one player follows its creation); lanes spread over the threads.
// The queue is bounded: droppable work beyond the bound is dropped and
// counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dplay {

class Dispatcher {
 public:
  explicit Dispatcher(size_t threads = 3, size_t maxQueued = 2048,
                      size_t maxBytes = 2 * 1024 * 1024);
  ~Dispatcher() { Stop(); }
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void Start();
  // Runs what is queued, then joins the threads. From a worker thread the
  // others are joined and the caller's own thread is left to finish.
  void Stop();
  // here: work the thread holding wakes may run itself at ReleaseWakes, when
  // its lane's worker has nothing queued or running then (otherwise it
  // queues there, in order): no hand-off to another thread at all.
  bool Post(size_t lane, size_t bytes, bool droppable, std::function<void()> work,
            bool here = false);
  // On a worker, or running work of a lane at ReleaseWakes.
  bool OnWorker() const;
  // Between these, posts from the calling thread queue their work at once
  // but wake no worker; ReleaseWakes wakes each worker given work once, so
  // a burst of messages costs one wake per worker, not one per message.
  void HoldWakes();
  void ReleaseWakes();

  uint64_t Dropped() const { return dropped_; }
  uint64_t Queued() const { return queued_; }
  uint64_t QueuedBytes() const { return queuedBytes_; }

 private:
  struct Item {
    size_t bytes;
    std::function<void()> work;
  };
  // Each worker waits on its own condition, so that work for one lane
  // wakes only the thread of that lane.
  struct Worker {
    std::deque<Item> items;
    std::condition_variable cv;
    std::thread thread;
    bool wake = false;     // given work while wakes were held
    bool running = false;  // runs what it took
    int here = 0;          // work of its lanes runs at ReleaseWakes now: it waits
  };
  struct HereItem {
    size_t lane;
    Item item;
  };
  void Run(Worker* w);
  Worker& WorkerOf(size_t lane) { return *workers_[lane % workers_.size()]; }
  // Moves the lane's work kept for ReleaseWakes to its worker, in order:
  // what is posted after it must not run before it.
  void QueueHeld(size_t lane);

  size_t threads_, maxQueued_, maxBytes_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stopping_ = false;
  std::thread::id holder_;         // the thread holding wakes, none if default
  std::vector<HereItem> here_;     // posted by the holder to run at ReleaseWakes
  std::vector<HereItem> hereRun_;  // ReleaseWakes's list, empty, kept for its room
  std::thread::id hereThread_;     // runs such work now, none if default
  std::atomic<uint64_t> dropped_{0}, queued_{0}, queuedBytes_{0};
};

}  // namespace dplay
