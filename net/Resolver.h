// Name look-ups, each on a worker thread of its own, so that a slow resolver
// never holds up the host thread longer than it chooses to wait.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <string>

// The look-ups themselves (the system's resolver); a test may put slow ones
// in their place. Both run on workers only.
extern bool (*g_lookUpAddress)(const std::string& name, in_addr* address);
extern std::string (*g_lookUpName)(in_addr address);

// The server's address: a numeric one at once, a name through a worker,
// waiting at most `wait`. False when it is not found in time.
bool ResolveServer(const std::string& name, in_addr* address, std::chrono::milliseconds wait);

// The connection's local address and its host name, for the answer to a
// client's "INF" query. The name is looked up once per connection, off the
// host thread; until it is known the numeric address stands for it.
void StartLocalNameLookUp(in_addr address);
in_addr LocalAddress();
std::string LocalHostName();
