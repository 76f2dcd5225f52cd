#include "Dispatcher.h"

#include <chrono>

namespace dplay {

namespace {
// The longest a pass's end runs received work itself before it hands the
// rest over.
constexpr auto kHereBudget = std::chrono::milliseconds(1);
}  // namespace

Dispatcher::Dispatcher(size_t threads, size_t maxQueued, size_t maxBytes)
    : threads_(threads ? threads : 1), maxQueued_(maxQueued), maxBytes_(maxBytes) {}

void Dispatcher::Start() {
  std::lock_guard lock(mutex_);
  if (!workers_.empty()) return;
  stopping_ = false;
  for (size_t i = 0; i < threads_; ++i) workers_.push_back(std::make_unique<Worker>());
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
      mutex_.unlock();
      if (t.joinable()) t.join();
      mutex_.lock();
    }
    workers.swap(workers_);
  }
}

bool Dispatcher::Post(size_t lane, size_t bytes, bool droppable, std::function<void()> work,
                      bool here) {
  {
    std::lock_guard lock(mutex_);
    if (workers_.empty() || stopping_) return false;
    if (droppable && (queued_ >= maxQueued_ || queuedBytes_ + bytes > maxBytes_)) {
      dropped_++;
      return false;
    }
    queued_++;
    queuedBytes_ += bytes;
    const bool holder = holder_ == std::this_thread::get_id();
    if (holder && here) {
      here_.push_back({lane, {bytes, std::move(work)}});
      return true;
    }
    QueueHeld(lane);
    Worker& worker = WorkerOf(lane);
    worker.items.push_back({bytes, std::move(work)});
    if (holder)
      worker.wake = true;
    else if (worker.here == 0)
      worker.cv.notify_one();  // under the lock: once it is released, Stop may free the worker
  }
  return true;
}

void Dispatcher::QueueHeld(size_t lane) {
  Worker& worker = WorkerOf(lane);
  auto kept = here_.begin();
  for (auto it = here_.begin(); it != here_.end(); ++it) {
    if (&WorkerOf(it->lane) == &worker) {
      worker.items.push_back(std::move(it->item));
      worker.wake = true;
    } else {
      *kept++ = std::move(*it);
    }
  }
  here_.erase(kept, here_.end());
}

void Dispatcher::HoldWakes() {
  std::lock_guard lock(mutex_);
  holder_ = std::this_thread::get_id();
}

void Dispatcher::ReleaseWakes() {
  std::vector<HereItem> run;
  {
    std::lock_guard lock(mutex_);
    run.swap(hereRun_);  // its room, kept from pass to pass
    holder_ = {};
    // A lane whose worker is idle runs here, on this thread; the others
    // queue behind what their worker has.
    for (HereItem& h : here_) {
      Worker& w = WorkerOf(h.lane);
      if (w.here > 0 || (w.items.empty() && !w.running)) {
        w.here++;
        run.push_back(std::move(h));
      } else {
        w.items.push_back(std::move(h.item));
        w.wake = true;
      }
    }
    here_.clear();
    for (auto& w : workers_)
      if (w->wake) {
        w->wake = false;
        if (w->here == 0) w->cv.notify_one();
      }
    if (run.empty()) {
      hereRun_.swap(run);
      return;
    }
    hereThread_ = std::this_thread::get_id();
  }
  // A slow handler must not hold the networking up: past the budget the
  // rest goes to the workers.
  const auto start = std::chrono::steady_clock::now();
  size_t done = 0;
  for (; done < run.size(); ++done) {
    if (done > 0 && std::chrono::steady_clock::now() - start > kHereBudget) break;
    run[done].item.work();
  }
  // What the handlers' calls hold goes outside the lock, as it always did.
  for (size_t i = 0; i < done; ++i) run[i].item.work = nullptr;
  std::lock_guard lock(mutex_);
  hereThread_ = {};
  // Ahead of what other threads queued meanwhile: it was posted before.
  for (size_t i = run.size(); i-- > done;)
    WorkerOf(run[i].lane).items.push_front(std::move(run[i].item));
  for (size_t i = 0; i < run.size(); ++i) {
    Worker& w = WorkerOf(run[i].lane);
    if (i < done) {
      queued_--;
      queuedBytes_ -= run[i].item.bytes;
    }
    // Work queued for it meanwhile, or a stop, waited for this.
    if (--w.here == 0 && (stopping_ || !w.items.empty())) w.cv.notify_one();
  }
  run.clear();
  hereRun_.swap(run);
}

bool Dispatcher::OnWorker() const {
  std::lock_guard lock(mutex_);
  if (hereThread_ == std::this_thread::get_id()) return true;
  for (auto& w : workers_)
    if (w->thread.get_id() == std::this_thread::get_id()) return true;
  return false;
}

// What waits for the worker is taken at once: one hand-off a wake, not one a
// message.
void Dispatcher::Run(Worker* w) {
  std::unique_lock lock(mutex_);
  std::deque<Item> taken;
  for (;;) {
    w->cv.wait(lock, [&] { return w->here == 0 && (stopping_ || !w->items.empty()); });
    if (w->items.empty()) break;  // stopping and drained
    taken.swap(w->items);
    w->running = true;
    lock.unlock();
    size_t count = 0, bytes = 0;
    for (Item& item : taken) {
      item.work();
      ++count;
      bytes += item.bytes;
    }
    taken.clear();
    lock.lock();
    w->running = false;
    queued_ -= count;
    queuedBytes_ -= bytes;
  }
}

}  // namespace dplay
