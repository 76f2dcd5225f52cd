// The network connection: connect window, connect and disconnect.
#pragma once

#include <cstdint>

bool ConnectionExists();  // a connection object exists
bool IsConnected();       // it exists, is connected and has not been lost
// The server closed the connection or the socket failed.
bool ConnectionLost();
// Counts the connections opened so far; a new number is a new connection.
uint32_t ConnectionNumber();
// State that lasts one connection (a struct with a `connection` field): it
// starts again from its values at load when a new connection has begun.
template <typename State>
State& OfThisConnection(State& state) {
  if (state.connection != ConnectionNumber()) {
    state = State{};
    state.connection = ConnectionNumber();
  }
  return state;
}
void Disconnect();
void FillConnectWindow();
int32_t OnConnectWindowEvent(uint32_t control, uint32_t event);
// The connect window's OK: starts the connect, which the frames finish.
void Connect();
// Starts connecting to "host" or "host:port" without waiting: the name is
// looked up on a worker and the socket connects non-blocking; each frame's
// PollConnection finishes it within the connect's wait (3000 ms in all),
// with the threads started and the login queued, or the "FAILED TO
// CONNECT" line. False (with that line) when it cannot even start.
bool StartConnection(const char* server);
void PollConnection();
// A connect is in progress (ConnectionExists() is true meanwhile).
bool ConnectionPending();
// StartConnection and PollConnection until it has ended, waiting on this
// thread (tests and benchmarks; the connect window never waits). True when
// connected.
bool OpenConnection(const char* server);
