// The seams through which the idle loop, the main window and the aircraft
// window reach the peer-to-peer objects, and the module objects themselves.
#include "p2p/P2PSession.h"

#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "p2p/SessionWindow.h"
#include "p2p/Voice.h"

CP2PState g_p2pState;

void CP2PState::Reset() {
  connectHandle = 0;
  hosting = 0;
  sendInterval = kPeerSendIntervalAtLoad;
  peerModelName[0] = 0;
}
// {D6ECA838-013C-44A3-85EC-DADDC77AB03E}
const GUID kMeruApplication = {
    0xD6ECA838, 0x013C, 0x44A3, {0x85, 0xEC, 0xDA, 0xDD, 0xC7, 0x7A, 0xB0, 0x3E}};

void ResetP2PState() { g_p2pState.Reset(); }
float P2PSendInterval() { return g_p2pState.sendInterval; }

bool P2PObjectsExist() { return g_p2pState.session != nullptr; }
bool P2PSessionActive() { return g_p2pState.session && g_p2pState.session->active; }
bool P2PWorkDue() {
  return P2PSessionActive() || (g_p2pState.playerList && g_p2pState.playerList->sessionEnded) ||
         (g_p2pState.session && g_p2pState.session->HandedOver());
}
void P2PWhatsNew() {
  if (g_p2pState.session) g_p2pState.session->TakeHandedOver();
  if (g_p2pState.playerList) g_p2pState.playerList->DLLIdleWhatsNew();
}
void P2PSendPosition() {
  if (g_p2pState.session) g_p2pState.session->SendPosition();
}
void P2PLock() {
  if (g_p2pState.dplayLock) g_p2pState.dplayLock->Enter();
}
void P2PUnlock() {
  if (g_p2pState.dplayLock) g_p2pState.dplayLock->Leave();
}
bool P2PAircraftPending() {
  return g_p2pState.playerList && g_p2pState.playerList->aircraftPending;
}
void P2PClearAircraftPending() {
  if (g_p2pState.playerList) g_p2pState.playerList->aircraftPending = 0;
}
void P2PCreateNewPlayerAircraft() {
  if (g_p2pState.playerList) g_p2pState.playerList->CreateNewPlayerAircraft();
}

void P2PHostSessionMenu() {
  DPlayLock lock;
  if (g_p2pState.hosting == 0 && g_p2pState.session) g_p2pState.session->HostSession();
}

void P2PLeaveSessionMenu() {
  if (g_p2pState.session && g_p2pState.session->active) g_p2pState.session->Disconnect();
}

void P2PPublishPeerInfo() {
  if (g_p2pState.session) g_p2pState.session->PublishPeerInfo();
}

void P2PSetPeerModel(const char* name) { SetPeerModelName(name); }

void P2PSetVoiceActivation(int on) {
  DPlayLock lock;
  if (g_p2pState.voice) g_p2pState.voice->SetVoiceActivation(on);
}
