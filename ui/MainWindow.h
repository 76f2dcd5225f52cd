// The main window 'cvMN': its menus and events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

int32_t OnMainWindowEvent(uint32_t component, uint32_t event, uint32_t datum);
// The connection menu's 'exit': the frame's teardown, put in at start-up.
extern void (*g_onExitChosen)();
// The connection menu's disconnect: drops the connection, the network pilots
// and the controllers.
void DisconnectFromNetwork();
// What every end of a connection leaves behind (the menu's, a lost one, a
// removal by "$!!"): no traffic or controller of it stays, frozen in the world.
void ForgetNetworkTraffic();
// The tuned controller's frequency in 'aFrq'.
void ShowTunedFrequency(float frequency);
// The pilot pop-up 'spMg': "------", then the callsigns in list order; the first
// `kept` callsigns stay, these follow them (0: filled anew).
void ShowPilotPopup(const std::vector<const char*>& callsigns, size_t kept);
