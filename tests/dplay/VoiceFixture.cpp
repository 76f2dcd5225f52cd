#include "tests/dplay/VoiceFixture.h"

namespace dptest {

HRESULT VoiceRecorder::ClientHandler(void* context, DWORD type, void* message) {
  auto* self = static_cast<VoiceRecorder*>(context);
  VoiceEvent e{type, 0, 0, false};
  if (type == DVMSGID_CONNECTRESULT) e.hr = static_cast<DVMSG_CONNECTRESULT*>(message)->hrResult;
  if (type == DVMSGID_HOSTMIGRATED) {
    auto* m = static_cast<DVMSG_HOSTMIGRATED*>(message);
    e.player = m->dvidNewHostID;
    e.withServer = m->pdvServerInterface != nullptr;
  }
  if (type == DVMSGID_LOCALHOSTSETUP)
    static_cast<DVMSG_LOCALHOSTSETUP*>(message)->pMessageHandler = &VoiceRecorder::ServerHandler;
  if (type == DVMSGID_RECORDSTART) e.peak = static_cast<DVMSG_RECORDSTART*>(message)->dwPeakLevel;
  if (type == DVMSGID_DEVICEREFUSED) {
    auto* m = static_cast<DVMSG_DEVICEREFUSED*>(message);
    e.text = std::string(m->device) + " " + m->path + ": " + m->reason;
  }
  return self->Record(e);
}

HRESULT VoiceRecorder::ServerHandler(void* context, DWORD type, void* message) {
  auto* self = static_cast<VoiceRecorder*>(context);
  VoiceEvent e{type, 0, 0, false};
  if (type == DVMSGID_CREATEVOICEPLAYER) {
    e.player = static_cast<DVMSG_CREATEVOICEPLAYER*>(message)->dvidPlayer;
    self->Record(e);
    // The event is stored before the answer goes out, so a client that is refused through admit
    // still shows up in Of and WaitFor.
    return self->admit;
  }
  if (type == DVMSGID_DELETEVOICEPLAYER)
    e.player = static_cast<DVMSG_DELETEVOICEPLAYER*>(message)->dvidPlayer;
  return self->Record(e);
}

HRESULT VoiceRecorder::Record(VoiceEvent e) {
  std::lock_guard lock(mutex_);
  events_.push_back(e);
  cv_.notify_all();
  return S_OK;
}

bool VoiceRecorder::WaitFor(DWORD type, size_t count, double seconds) {
  std::unique_lock lock(mutex_);
  // The count covers events stored before the call too, so a message that came early is not
  // missed. The result is false when the time runs out first.
  return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
    size_t n = 0;
    for (auto& e : events_) n += e.type == type;
    return n >= count;
  });
}

std::vector<VoiceEvent> VoiceRecorder::Of(DWORD type) {
  std::lock_guard lock(mutex_);
  // The caller gets copies and can walk them without the lock while handlers go on recording.
  std::vector<VoiceEvent> out;
  for (auto& e : events_)
    if (e.type == type) out.push_back(e);
  return out;
}

IDirectPlayVoiceServer* StartVoiceServer(TestPeer& peer, VoiceRecorder& rec) {
  void* o = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlayVoiceServer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectPlayVoiceServer, &o));
  auto* server = static_cast<IDirectPlayVoiceServer*>(o);
  EXPECT_EQ(S_OK, server->Initialize(peer.dp(), &VoiceRecorder::ServerHandler, &rec, nullptr, 0));
  DVSESSIONDESC desc{36, 0, DVSESSIONTYPE_PEER, DPVCTGUID_TRUESPEECH, 0, 0};
  EXPECT_EQ(S_OK, server->StartSession(&desc, 0));
  return server;
}

IDirectPlayVoiceClient* MakeVoiceClient(TestPeer& peer, VoiceRecorder& rec) {
  void* o = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlayVoiceClient, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectPlayVoiceClient, &o));
  auto* client = static_cast<IDirectPlayVoiceClient*>(o);
  EXPECT_EQ(S_OK, client->Initialize(peer.dp(), &VoiceRecorder::ClientHandler, &rec, nullptr, 0));
  return client;
}

HRESULT ConnectVoice(IDirectPlayVoiceClient* client) {
  DVSOUNDDEVICECONFIG sound{};
  sound.dwSize = 64;
  sound.dwFlags = DVSOUNDCONFIG_NOFOCUS | DVSOUNDCONFIG_HALFDUPLEX | DVSOUNDCONFIG_AUTOSELECT;
  sound.guidPlaybackDevice = DSDEVID_DefaultVoicePlayback;
  sound.guidCaptureDevice = DSDEVID_DefaultVoiceCapture;
  DVCLIENTCONFIG config{32, 0x08000028, DVRECORDVOLUME_LAST, 0, DVTHRESHOLD_UNUSED, 0, 0, 0};
  return client->Connect(&sound, &config, 0);
}

}  // namespace dptest
