// The plug-in's lock: recursive, entered and left explicitly like the
// critical sections the design is written against.
#pragma once

#include <mutex>

namespace platform {

class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a lock for a scope; a null lock is no lock.
class Lock {
 public:
  explicit Lock(CriticalSection* cs) : cs_(cs) {
    if (cs_) cs_->Enter();
  }
  explicit Lock(CriticalSection& cs) : Lock(&cs) {}
  ~Lock() {
    if (cs_) cs_->Leave();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CriticalSection* cs_;
};

}  // namespace platform
