// A waitable wake-up kept until taken: a signal before the wait is not lost.
// An eventfd on POSIX, an event on Windows.
#pragma once

#include "platform/Sockets.h"

namespace platform {

class WakeUp {
 public:
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  // False when the system could not make one; then it never wakes anybody.
  bool Made() const;
  // Any thread; never waits.
  void Signal();
  // Waits until signalled (milliseconds < 0: without time-out) and takes the
  // signal; false on time-out.
  bool Wait(int milliseconds);
  // Waits until signalled, the stream of s ends or fails, or the time
  // passes, but does not wake for data arriving; takes a signal. 0 on
  // time-out. (Windows cannot watch a stream's end alone: there only the
  // signal and the time end the wait.)
  int WaitOrStreamEnd(SocketHandle s, int milliseconds);

 private:
#ifdef _WIN32
  void* event_ = nullptr;
#else
  int fd_ = -1;
  void Take();
#endif
};

}  // namespace platform
