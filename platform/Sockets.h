// The sockets of the plug-in's own code: the system's headers and the few
// calls whose forms differ between POSIX and Winsock. A stream prepared with
// PrepareStream is read and written only through these calls.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>

namespace platform {

#ifdef _WIN32
using SocketHandle = SOCKET;
#else
using SocketHandle = int;
#endif

// Starts the system's sockets once per process (Winsock's start-up; nothing
// on POSIX); any thread may ask, the first does it.
void StartSockets();

// A connected stream socket is readied for the calls below: blocking for
// ReceiveSome's wait, never for SendSome.
void PrepareStream(SocketHandle s);

// What ReceiveSome gives when nothing waits (or a wait was interrupted).
constexpr long kNothingWaiting = -2;

// The bytes written (> 0), 0 when the socket has no room now, -1 when the
// write failed. Never waits and never raises a signal.
long SendSome(SocketHandle s, const char* data, size_t size);
// The bytes read (> 0), 0 at the end of the stream, -1 when the socket
// failed, kNothingWaiting when nothing waits. With wait it waits until
// something arrives, the stream ends or the socket is shut down (on Windows
// at most 200 ms, then kNothingWaiting: the caller looks for its stop).
long ReceiveSome(SocketHandle s, char* data, size_t size, bool wait);
// > 0 when the socket can be written (also once a non-blocking connect has
// ended, either way) or the wait was interrupted, 0 on time-out, < 0 failed.
int WaitWritable(SocketHandle s, int milliseconds);

// Ends the waits on the socket: both directions, or only its writing side.
void ShutdownBoth(SocketHandle s);
void ShutdownWrite(SocketHandle s);
// SO_REUSEADDR, for a listening socket.
void ReuseAddress(SocketHandle s);

}  // namespace platform
