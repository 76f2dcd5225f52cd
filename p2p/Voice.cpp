#include "p2p/Voice.h"

#include "hostapi/HostTable.h"
#include "p2p/ComObjects.h"
#include "p2p/P2PState.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Windows.h"

namespace {
DVID s_allPlayers[1] = {DVID_ALLPLAYERS};
}  // namespace

// Only fills the descriptions that StartVoice hands over later; no voice object is created here.
// The transport peer is used again by each Initialize, so it must outlive this object's use of it.
CDPVoice::CDPVoice(IDirectPlay8Peer* transportPeer) : transport(transportPeer) {
  sessionDesc = {36, 0, DVSESSIONTYPE_PEER, DPVCTGUID_TRUESPEECH, 0, 0};
  clientConfig = {32, kVoiceFlagsOn, DVRECORDVOLUME_LAST, 0, DVTHRESHOLD_UNUSED, 0, 0, 0};
  soundConfig.dwSize = 64;
  soundConfig.dwFlags = DVSOUNDCONFIG_NOFOCUS | DVSOUNDCONFIG_HALFDUPLEX | DVSOUNDCONFIG_AUTOSELECT;
  soundConfig.guidPlaybackDevice = DSDEVID_DefaultVoicePlayback;
  soundConfig.guidCaptureDevice = DSDEVID_DefaultVoiceCapture;
  soundConfig.hwndAppWindow = nullptr;  // no desktop window here
}

CDPVoice::~CDPVoice() {
  IDirectPlayVoiceClient* client;
  IDirectPlayVoiceServer* server;
  {
    platform::Lock lock(g_p2pState.voiceLock);
    if (clientConnected && g_p2pState.voiceClient) g_p2pState.voiceClient->Disconnect(DVFLAGS_SYNC);
    clientConnected = 0;
    if (serverRunning && g_p2pState.voiceServer) g_p2pState.voiceServer->StopSession(0);
    serverRunning = 0;
    client = g_p2pState.voiceClient;
    server = g_p2pState.voiceServer;
    g_p2pState.voiceClient = nullptr;
    g_p2pState.voiceServer = nullptr;
  }
  ReleaseAndClear(client);
  ReleaseAndClear(server);
}

HRESULT CDPVoice::StartVoice(int host) {
  platform::Lock lock(g_p2pState.voiceLock);
  ReleaseAndClear(g_p2pState.voiceServer);
  ReleaseAndClear(g_p2pState.voiceClient);
  HRESULT hr;
  if (host) {
    if (FAILED(hr = CreateObject(CLSID_DirectPlayVoiceServer, IID_IDirectPlayVoiceServer,
                                 &g_p2pState.voiceServer)))
      return hr;
    if (FAILED(hr = g_p2pState.voiceServer->Initialize(transport, VoiceServerHandler, nullptr,
                                                       nullptr, 0)))
      return hr;
    if (FAILED(hr = g_p2pState.voiceServer->StartSession(&sessionDesc, 0))) return hr;
    serverRunning = 1;
  }
  IDirectPlayVoiceTest* test = nullptr;
  HRESULT check = S_OK;
  if (SUCCEEDED(CreateObject(CLSID_DirectPlayVoiceTest, IID_IDirectPlayVoiceTest, &test))) {
    check = test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture,
                                  soundConfig.hwndAppWindow, DVFLAGS_QUERYONLY);
    test->Release();
  }
  if (check == DVERR_RUNSETUP) {
    ShowMessage("MERU Voice : You have to run the Windows audio wizard before using audio !");
    PersonalAlert();
    return check;
  }
  if (check == DV_HALFDUPLEX) {
    ShowMessage("MERU Voice : You audio hardware does not support FULL DUPLEX, you can't speak !");
    PersonalAlert();
    return check;
  }
  if (FAILED(hr = CreateObject(CLSID_DirectPlayVoiceClient, IID_IDirectPlayVoiceClient,
                               &g_p2pState.voiceClient)))
    return hr;
  if (FAILED(hr = g_p2pState.voiceClient->Initialize(transport, VoiceClientHandler, nullptr,
                                                     nullptr, 0))) {
    ShowMessage("MERU : AUDIO session int FAILED");
    return hr;
  }
  voiceActivation = 1;
  if (clientConnected) {
    g_p2pState.voiceClient->GetClientConfig(&clientConfig);
    clientConfig.dwFlags = kVoiceFlagsOn;
    g_p2pState.voiceClient->SetClientConfig(&clientConfig);
    g_p2pState.voiceClient->SetTransmitTargets(s_allPlayers, 1, 0);
  } else {
    clientConfig.dwFlags = kVoiceFlagsOn;
  }
  hr = g_p2pState.voiceClient->Connect(&soundConfig, &clientConfig, 0);
  if (SUCCEEDED(hr)) ShowMessage("MERU : connected to AUDIO session ");
  return hr;
}

void CDPVoice::OnConnectResult(HRESULT result) {
  platform::Lock lock(g_p2pState.voiceLock);
  if (SUCCEEDED(result)) {
    clientConnected = 1;
    if (voiceActivation && g_p2pState.voiceClient)
      g_p2pState.voiceClient->SetTransmitTargets(s_allPlayers, 1, 0);
    return;
  }
  clientConnected = 0;
  static const struct {
    HRESULT code;
    const char* text;
  } kFailures[] = {
      {DVERR_INVALIDPARAM, "MERU : FAILED to connect AUDIO - DVERR_INVALIDPARAM"},
      {DVERR_OUTOFMEMORY, "MERU : FAILED to connect AUDIO - DVERR_OUTOFMEMORY"},
      {DVERR_INVALIDPOINTER, "MERU : FAILED to connect AUDIO - DVERR_INVALIDPOINTER"},
      {DVERR_INVALIDFLAGS, "MERU : FAILED to connect AUDIO - DVERR_INVALIDFLAGS"},
      {DVERR_INVALIDOBJECT, "MERU : FAILED to connect AUDIO - DVERR_INVALIDOBJECT"},
      {DVERR_NOVOICESESSION, "MERU : FAILED to connect AUDIO - DVERR_NOVOICESESSION"},
      {DVERR_NOTINITIALIZED, "MERU : FAILED to connect AUDIO - DVERR_NOTINITIALIZED"},
      {DVERR_COMPRESSIONNOTSUPPORTED,
       "MERU : FAILED to connect AUDIO - DVERR_COMPRESSIONNOTSUPPORTED"},
      {DVERR_SOUNDINITFAILURE, "MERU : FAILED to connect AUDIO - DVERR_SOUNDINITFAILURE"},
      {DVERR_SENDERROR, "MERU : FAILED to connect AUDIO - DVERR_SENDERROR"},
      {DVERR_INVALIDDEVICE, "MERU : FAILED to connect AUDIO - DVERR_INVALIDDEVICE"},
      {static_cast<HRESULT>(0x8015017F),
       "MERU : FAILED to connect AUDIO - DVERR_COMPRESSIONNOTSUPPORTED"},
      {DVERR_INCOMPATIBLEVERSION, "MERU : FAILED to connect AUDIO - DVERR_INCOMPATIBLEVERSION"},
      {DVERR_TRANSPORTNOSESSION, "MERU : FAILED to connect AUDIO - DVERR_TRANSPORTNOSESSION"},
      {DVERR_TRANSPORTNOPLAYER, "MERU : FAILED to connect AUDIO - DVERR_TRANSPORTNOPLAYER"},
  };
  for (const auto& f : kFailures)
    if (f.code == result) {
      ShowMessage(f.text);
      return;
    }
}

void CDPVoice::SetVoiceActivation(int on) {
  platform::Lock lock(g_p2pState.voiceLock);
  voiceActivation = on;
  bool connected = clientConnected && g_p2pState.voiceClient;
  if (connected) g_p2pState.voiceClient->GetClientConfig(&clientConfig);
  clientConfig.dwFlags = on ? kVoiceFlagsOn : kVoiceFlagsOff;
  if (!connected) return;
  g_p2pState.voiceClient->SetClientConfig(&clientConfig);
  if (on)
    g_p2pState.voiceClient->SetTransmitTargets(s_allPlayers, 1, 0);
  else
    g_p2pState.voiceClient->SetTransmitTargets(nullptr, 0, 0);
}

HRESULT VoiceClientHandler(void*, DWORD type, void* message) {
  switch (type) {
    case DVMSGID_RECORDSTART: HostSetCheckbox(kSessionWindow, sessionwin::kTransmitting, 1); break;
    case DVMSGID_RECORDSTOP: HostSetCheckbox(kSessionWindow, sessionwin::kTransmitting, 0); break;
    case DVMSGID_CONNECTRESULT: {
      DPlayLock lock;
      if (g_p2pState.voice && message)
        g_p2pState.voice->OnConnectResult(static_cast<DVMSG_CONNECTRESULT*>(message)->hrResult);
      break;
    }
    case DVMSGID_HOSTMIGRATED: ShowMessage("MERU voice : Voice Host migrated"); break;
    case DVMSGID_DEVICEREFUSED:
      if (auto* m = static_cast<DVMSG_DEVICEREFUSED*>(message); m && m->device && m->path)
        ShowMessage("%s", (std::string("MERU voice : the ") + m->device + " " + m->path +
                           " is not used: " + (m->reason ? m->reason : "refused"))
                              .c_str());
      break;
    case DVMSGID_LOCALHOSTSETUP:
      if (message)
        static_cast<DVMSG_LOCALHOSTSETUP*>(message)->pMessageHandler = VoiceServerHandler;
      ShowMessage("MERU voice : You are the new voice host");
      break;
    default: break;
  }
  return S_OK;
}

HRESULT VoiceServerHandler(void*, DWORD type, void* message) {
  switch (type) {
    case DVMSGID_CREATEVOICEPLAYER: {
      ShowMessage("VOICE : new client");
      DPlayLock lock;
      if (!g_p2pState.peer || !message) return E_FAIL;
      PVOID context = nullptr;
      return g_p2pState.peer->GetPlayerContext(
          static_cast<DVMSG_CREATEVOICEPLAYER*>(message)->dvidPlayer, &context, 0);
    }
    case DVMSGID_DELETEVOICEPLAYER: ShowMessage("VOICE : Client leaving"); return S_OK;
    default: return S_OK;
  }
}
