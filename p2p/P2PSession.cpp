// The seams through which the idle loop, the main window and the aircraft
// window reach the peer-to-peer objects, and the module objects themselves.
#include "p2p/P2PSession.h"

#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "p2p/SessionWindow.h"
#include "p2p/Voice.h"

IDirectPlay8Peer* g_pDP = nullptr;
IDirectPlay8NATResolver* g_pNATResolver = nullptr;
IDirectPlay8Address* g_pDeviceAddress = nullptr;
IDirectPlay8Address* g_pHostAddress = nullptr;
DPNHANDLE g_hConnect = 0;
int g_bHosting = 0;
CDPHostList* g_pHostList = nullptr;
CDPPlayerList* g_pDPPlayerList = nullptr;
CDPlaySession* g_pDPlaySession = nullptr;
CDPVoice* g_pDPVoice = nullptr;
platform::CriticalSection* g_csDPlay = nullptr;
// {D6ECA838-013C-44A3-85EC-DADDC77AB03E}
const GUID kMeruApplication = {
    0xD6ECA838, 0x013C, 0x44A3, {0x85, 0xEC, 0xDA, 0xDD, 0xC7, 0x7A, 0xB0, 0x3E}};

float g_peerSendInterval = kPeerSendIntervalAtLoad;

bool P2PObjectsExist() { return g_pDPlaySession != nullptr; }
bool P2PSessionActive() { return g_pDPlaySession && g_pDPlaySession->active; }
bool P2PWorkDue() {
  return P2PSessionActive() || (g_pDPPlayerList && g_pDPPlayerList->sessionEnded) ||
         (g_pDPlaySession && g_pDPlaySession->HandedOver());
}
void P2PWhatsNew() {
  if (g_pDPlaySession) g_pDPlaySession->TakeHandedOver();
  if (g_pDPPlayerList) g_pDPPlayerList->DLLIdleWhatsNew();
}
void P2PSendPosition() {
  if (g_pDPlaySession) g_pDPlaySession->SendPosition();
}
void P2PLock() {
  if (g_csDPlay) g_csDPlay->Enter();
}
void P2PUnlock() {
  if (g_csDPlay) g_csDPlay->Leave();
}
bool P2PAircraftPending() { return g_pDPPlayerList && g_pDPPlayerList->aircraftPending; }
void P2PClearAircraftPending() {
  if (g_pDPPlayerList) g_pDPPlayerList->aircraftPending = 0;
}
void P2PCreateNewPlayerAircraft() {
  if (g_pDPPlayerList) g_pDPPlayerList->CreateNewPlayerAircraft();
}

void P2PHostSessionMenu() {
  DPlayLock lock;
  if (g_bHosting == 0 && g_pDPlaySession) g_pDPlaySession->HostSession();
}

void P2PLeaveSessionMenu() {
  if (g_pDPlaySession && g_pDPlaySession->active) g_pDPlaySession->Disconnect();
}

void P2PPublishPeerInfo() {
  if (g_pDPlaySession) g_pDPlaySession->PublishPeerInfo();
}

void P2PSetPeerModel(const char* name) { SetPeerModelName(name); }

void P2PSetVoiceActivation(int on) {
  DPlayLock lock;
  if (g_pDPVoice) g_pDPVoice->SetVoiceActivation(on);
}
