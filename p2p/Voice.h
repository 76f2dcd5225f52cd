// Peer voice over DirectPlay Voice: the session host runs the voice
// server, every peer a client that speaks to all players.
#pragma once

#include "dplay/DPlay8.h"
#include "dplay/DVoice.h"

class CDPVoice {
 public:
  explicit CDPVoice(IDirectPlay8Peer* transport);
  virtual ~CDPVoice();
  CDPVoice(const CDPVoice&) = delete;
  CDPVoice& operator=(const CDPVoice&) = delete;

  HRESULT StartVoice(int host);
  void OnConnectResult(HRESULT result);
  void SetVoiceActivation(int on);

  IDirectPlay8Peer* transport;
  DVSESSIONDESC sessionDesc{};
  DVCLIENTCONFIG clientConfig{};
  DVSOUNDDEVICECONFIG soundConfig{};
  int serverRunning = 0;
  int clientConnected = 0;
  int voiceActivation = 0;
};

HRESULT VoiceClientHandler(void* context, DWORD messageType, void* message);
HRESULT VoiceServerHandler(void* context, DWORD messageType, void* message);

constexpr DWORD kVoiceFlagsOn = 0x08000028;   // echo suppression, voice activated, auto volume
constexpr DWORD kVoiceFlagsOff = 0x08000008;  // no voice activation
