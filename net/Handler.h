// The boundary of every network line handler: whatever the handling raises
// (a missing field included) ends it with the handler's own history line.
#pragma once

#include "platform/ThreadCancel.h"
#include "plugin/History.h"

template <typename Body>
inline void RunHandler(const char* failureLine, Body body) {
  try {
    body();
  } catch (...) {
    if (platform::UnwindingForCancel()) throw;
    ShowMessage(failureLine);
  }
}
