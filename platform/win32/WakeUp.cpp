#include "platform/WakeUp.h"

#include <windows.h>

namespace platform {

// Auto-reset: a wait that ends by the signal takes it.
WakeUp::WakeUp() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WakeUp::~WakeUp() {
  if (event_) CloseHandle(event_);
}

bool WakeUp::Made() const { return event_ != nullptr; }

void WakeUp::Signal() {
  if (event_) SetEvent(event_);
}

bool WakeUp::Wait(int milliseconds) {
  return WaitForSingleObject(event_, milliseconds < 0 ? INFINITE : DWORD(milliseconds)) ==
         WAIT_OBJECT_0;
}

int WakeUp::WaitOrStreamEnd(SocketHandle, int milliseconds) { return Wait(milliseconds) ? 1 : 0; }

}  // namespace platform
