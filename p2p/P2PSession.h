// The peer-to-peer session objects as the rest of the plug-in sees them.
#pragma once

#include <cstdint>

// Seconds between two own position sends to the peers.
float P2PSendInterval();
// The peer-to-peer values back to those at load (the tests' fresh start).
void ResetP2PState();

bool P2PObjectsExist();
void CreateP2PObjects(int32_t owner);
void DestroyP2PObjects();
bool P2PSessionActive();
// The idle loop's peer step: while a session runs, and once after it ended.
bool P2PWorkDue();

// The idle loop's peer work.
void P2PWhatsNew();
void P2PSendPosition();
void P2PLock();
void P2PUnlock();
bool P2PAircraftPending();
void P2PClearAircraftPending();
void P2PCreateNewPlayerAircraft();

// Main window menu items and the session window.
void P2PHostSessionMenu();
void P2PLeaveSessionMenu();
void OpenSessionWindow();
int32_t OnSessionWindowEvent(uint32_t control, uint32_t event);
void P2PPublishPeerInfo();
// The peer model name of the own aircraft choice, published to the peers.
void P2PSetPeerModel(const char* name);
void P2PSetVoiceActivation(int on);
