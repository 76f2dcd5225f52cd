/*
 * Each worker takes items from its own deque under one shared mutex and runs them with the mutex
 * released. Post adds an item's size to the totals, and Run subtracts it when the work is done.
 * Start must come first, since Post refuses work while there are no workers or a stop is under
 * way.
 */
#include "Dispatcher.h"

namespace dplay {

Dispatcher::Dispatcher(size_t threads, size_t maxQueued, size_t maxBytes)
    : threads_(threads ? threads : 1), maxQueued_(maxQueued), maxBytes_(maxBytes) {}

void Dispatcher::Start() {
  std::lock_guard lock(mutex_);
  if (!workers_.empty()) return;
  stopping_ = false;
  for (size_t i = 0; i < threads_; ++i) workers_.push_back(std::make_unique<Worker>());
  // The vector is complete before the first thread starts, and each thread waits in Run for the
  // mutex held here.
  for (auto& w : workers_) w->thread = std::thread([this, p = w.get()] { Run(p); });
}

void Dispatcher::Stop() {
  if (OnWorker()) return;  // never from a handler: the caller refuses that
  std::vector<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard lock(mutex_);
    if (workers_.empty()) return;
    stopping_ = true;
    for (auto& w : workers_) w->cv.notify_one();
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) {
      std::thread& t = w->thread;
      // A worker needs the mutex to drain its deque, so joining with it held would never end.
      mutex_.unlock();
      if (t.joinable()) t.join();
      mutex_.lock();
    }
    workers.swap(workers_);
  }
}

bool Dispatcher::Post(size_t lane, size_t bytes, bool droppable, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (workers_.empty() || stopping_) return false;
    // Work that is not droppable skips this test, so the totals can pass the bounds.
    if (droppable && (queued_ >= maxQueued_ || queuedBytes_ + bytes > maxBytes_)) {
      dropped_++;
      return false;
    }
    // With 3 workers, lanes 1, 4 and 7 share worker 1.
    Worker& worker = *workers_[lane % workers_.size()];
    worker.items.push_back({bytes, std::move(work)});
    queued_++;
    queuedBytes_ += bytes;
    if (holder_ == std::this_thread::get_id())
      worker.wake = true;
    else
      worker.cv.notify_one();  // under the lock: once it is released, Stop may free the worker
  }
  return true;
}

void Dispatcher::HoldWakes() {
  std::lock_guard lock(mutex_);
  holder_ = std::this_thread::get_id();
}

void Dispatcher::ReleaseWakes() {
  std::lock_guard lock(mutex_);
  holder_ = {};
  for (auto& w : workers_)
    if (w->wake) {
      w->wake = false;
      w->cv.notify_one();
    }
}

bool Dispatcher::OnWorker() const {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_)
    if (w->thread.get_id() == std::this_thread::get_id()) return true;
  return false;
}

void Dispatcher::Run(Worker* w) {
  std::unique_lock lock(mutex_);
  for (;;) {
    w->cv.wait(lock, [&] { return stopping_ || !w->items.empty(); });
    if (w->items.empty()) break;  // stopping and drained
    Item item = std::move(w->items.front());
    w->items.pop_front();
    lock.unlock();
    item.work();
    lock.lock();
    // Subtracted only now, so a running item still counts against the bounds.
    queued_--;
    queuedBytes_ -= item.bytes;
  }
}

}  // namespace dplay
