// The boundary of every line handler and idle step: whatever the body raises
// (a missing field included) ends it with the body's own history line. A
// cancelled thread's unwinding goes on.
#pragma once

#include "platform/ThreadCancel.h"
#include "plugin/History.h"

// False when the body raised.
template <typename Body>
inline bool Fenced(const char* failureLine, Body body) {
  try {
    body();
    return true;
  } catch (...) {
    if (platform::UnwindingForCancel()) throw;
    ShowMessage(failureLine);
    return false;
  }
}
