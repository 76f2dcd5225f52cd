// The few socket calls the live map's HTTP front makes, for POSIX and Win32 alike:
// non-blocking TCP on 127.0.0.1, a wake-up datagram socket and a poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace platform {
namespace sock {

#ifdef _WIN32
using Socket = SOCKET;
using PollEntry = WSAPOLLFD;
constexpr Socket kNone = INVALID_SOCKET;
#else
using Socket = int;
using PollEntry = pollfd;
constexpr Socket kNone = -1;
#endif

// A non-blocking TCP socket listening on 127.0.0.1:port; kNone (and why)
// when the port cannot be had. Never shared with another process.
Socket ListenLoopback(int port, int backlog, std::string* why);
// A non-blocking datagram socket bound to 127.0.0.1 and connected to itself:
// what one thread sends to it wakes a poll on it.
Socket WakeSocket();
// An accepted connection, non-blocking; kNone when none is waiting or
// accepting failed (OutOfDescriptors tells which).
Socket Accept(Socket listener);
// Bytes moved, 0 at the end of the stream (Receive only), -1 on an error or
// when the call would wait (WouldWait tells which).
long Receive(Socket s, char* data, size_t size);
long Send(Socket s, const char* data, size_t size);
// Ends the sending side: the peer reads the end of the stream.
void ShutdownSending(Socket s);
void Close(Socket s);
// -1 on an error; timeoutMs < 0 waits until something happens.
int Poll(PollEntry* entries, size_t count, int timeoutMs);
// About the last failed call of this thread.
bool WouldWait();
bool OutOfDescriptors();

}  // namespace sock
}  // namespace platform
