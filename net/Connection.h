// The network connection: connect window, connect and disconnect.
#pragma once

#include <cstdint>

bool ConnectionExists();  // a connection object exists
bool IsConnected();       // it exists and its socket is connected
void Disconnect();
void FillConnectWindow();
int32_t OnConnectWindowEvent(uint32_t control, uint32_t event);
