#include "p2p/P2PSession.h"

float g_peerSendInterval = 0.2f;

bool P2PObjectsExist() { return false; }
void CreateP2PObjects(int32_t) {}
void DestroyP2PObjects() {}
bool P2PSessionActive() { return false; }
void P2PWhatsNew() {}
void P2PSendPosition() {}
void P2PLock() {}
void P2PUnlock() {}
bool P2PAircraftPending() { return false; }
void P2PClearAircraftPending() {}
void P2PCreateNewPlayerAircraft() {}
void P2PHostSessionMenu() {}
void P2PLeaveSessionMenu() {}
void OpenSessionWindow() {}
int32_t OnSessionWindowEvent(uint32_t, uint32_t) { return 0; }
void P2PPublishPeerInfo() {}
void P2PSetVoiceActivation(int) {}
