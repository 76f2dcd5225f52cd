// Voice objects on a test peer, with handlers that record what they hear.
#pragma once

#include "dplay/DVoice.h"
#include "dplay/Machine.h"
#include "tests/dplay/DPlayFixture.h"

namespace dptest {

struct VoiceEvent {
  DWORD type;
  HRESULT hr;
  DVID player;
  bool withServer;   // HOSTMIGRATED named a server object
  std::string text;  // DEVICEREFUSED: "device path: reason"
  DWORD peak = 0;    // RECORDSTART: the level that started it, 0 to 99
};

class VoiceRecorder {
 public:
  static HRESULT ClientHandler(void* context, DWORD type, void* message);
  static HRESULT ServerHandler(void* context, DWORD type, void* message);
  bool WaitFor(DWORD type, size_t count = 1, double seconds = 8);
  std::vector<VoiceEvent> Of(DWORD type);
  std::atomic<HRESULT> admit{S_OK};  // the server handler's answer to a new client

 private:
  HRESULT Record(VoiceEvent e);
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<VoiceEvent> events_;
};

// A voice server or client made through CoCreateInstance on a peer.
IDirectPlayVoiceServer* StartVoiceServer(TestPeer& peer, VoiceRecorder& rec);
IDirectPlayVoiceClient* MakeVoiceClient(TestPeer& peer, VoiceRecorder& rec);
// Connects with the peer code's records; the Connect result.
HRESULT ConnectVoice(IDirectPlayVoiceClient* client);

}  // namespace dptest
