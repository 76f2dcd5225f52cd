// A listening TCP socket on a loopback address, shared by the scripted servers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvatest {

// Listens on ip:port (port 0 picks one and writes it back). receiveBuffer > 0
// sets SO_RCVBUF before any connection exists, so accepted sockets inherit it.
// Returns the socket, or -1 with `error` naming the step, the address and errno.
int ListenTcp(const std::string& server, const std::string& ip, uint16_t& port, int backlog,
              int receiveBuffer, std::string& error);

// A listening socket whose queue is kept full by connections of its own and
// that never accepts: a connect to it gets no answer at all, as to a server
// that drops SYNs. Closing the returned sockets (the listener first) ends it.
std::vector<int> ListenAcceptingNothing(const std::string& ip, uint16_t& port, std::string& error);

// A port of 127.0.0.1 nobody listens on just now (the kernel's pick, let go);
// 0 when none could be had.
int FreeLoopbackPort();

}  // namespace corvatest
