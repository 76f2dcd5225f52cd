#include "platform/WakeUp.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

WakeUp::WakeUp() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUp::~WakeUp() {
  if (fd_ >= 0) close(fd_);
}

bool WakeUp::Made() const { return fd_ >= 0; }

void WakeUp::Signal() {
  uint64_t one = 1;
  if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) {
  }  // only a full counter refuses, and the waiter is then awake
}

void WakeUp::Take() {
  uint64_t count;
  if (::read(fd_, &count, sizeof count) < 0) {
  }
}

bool WakeUp::Wait(int milliseconds) {
  pollfd wake{fd_, POLLIN, 0};
  if (::poll(&wake, 1, milliseconds) <= 0) return false;
  Take();
  return true;
}

int WakeUp::WaitOrStreamEnd(SocketHandle s, int milliseconds) {
  pollfd waits[2] = {{s, POLLRDHUP, 0}, {fd_, POLLIN, 0}};
  const int ready = ::poll(waits, 2, milliseconds);
  if (ready > 0 && (waits[1].revents & POLLIN)) Take();
  return ready;
}

}  // namespace platform
