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
void Connect();
// Opens the connection to "host" or "host:port", starts the threads and
// queues the login. False (with the history line) when it failed.
bool OpenConnection(const char* server);
