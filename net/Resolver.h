// Name look-ups, each on a worker thread of its own, so that a slow resolver
// never holds up the host thread longer than it chooses to wait.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Sockets.h"

// The look-ups themselves (the system's resolver); a test may put slow ones
// in their place. Both run on workers only.
extern bool (*g_lookUpAddress)(const std::string& name, in_addr* address);
extern std::string (*g_lookUpName)(in_addr address);

// One look-up of the server's name on a worker: the host thread asks each
// frame whether it has ended, never waits for it.
class CServerLookUp {
 public:
  // A numeric address is known at once.
  static std::shared_ptr<CServerLookUp> Start(const std::string& name);
  // True once the look-up has ended; found tells whether address is set.
  bool Ended(in_addr* address, bool* found);

 private:
  std::mutex mutex_;
  bool done_ = false, found_ = false;
  in_addr address_{};
  friend struct LookUpWork;
};

// The connection's local address and its host name, for the answer to a
// client's "INF" query. The name is looked up once per connection, off the
// host thread; until it is known the numeric address stands for it.
void StartLocalNameLookUp(in_addr address);
in_addr LocalAddress();
std::string LocalHostName();

// Unload: waits at most 500 ms for the look-ups still running and joins
// those that ended; the others end on their own, touching none of the
// module's state, and are joined by a later start or stop.
void StopNameLookUps();
// The look-up workers not yet joined.
size_t NameLookUpsKept();
