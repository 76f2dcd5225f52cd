// Threads that cannot be joined where they are stopped: one that stops
// itself, or one still inside its application's handler (which may be
// waiting for a lock its stopper holds). Each is joined on a thread of the
// library's own as soon as it ends: none is detached, and no caller waits.
#pragma once

#include <cstddef>
#include <thread>

namespace dplay {

void JoinLater(std::thread thread);
// Threads handed over and not joined yet.
size_t ThreadsToJoin();

}  // namespace dplay
