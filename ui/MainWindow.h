// The main window 'cvMN': its menus and events.
#pragma once

#include <cstdint>

int32_t OnMainWindowEvent(uint32_t component, uint32_t event, uint32_t datum);
// Tears everything down and closes every window of the plug-in.
void ExitPlugin();
// The connection menu's disconnect: drops the connection, the network pilots
// and the controllers.
void DisconnectFromNetwork();
