#include "net/Connection.h"

// No network client yet: never connected.
bool ConnectionExists() { return false; }
bool IsConnected() { return false; }
void Disconnect() {}
void FillConnectWindow() {}
int32_t OnConnectWindowEvent(uint32_t, uint32_t) { return 0; }
