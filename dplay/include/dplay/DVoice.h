// DirectPlay Voice as the peer voice code uses it: server, client and test
// interfaces, their records, messages and codes. Values the plug-in never
// names are ours.
#pragma once

#include "dplay/ComBase.h"

using DVID = DWORD;
using PDVMESSAGEHANDLER = HRESULT (*)(PVOID context, DWORD messageType, PVOID message);

extern DPLAY_API const CLSID CLSID_DirectPlayVoiceServer;
extern DPLAY_API const IID IID_IDirectPlayVoiceServer;
extern DPLAY_API const CLSID CLSID_DirectPlayVoiceClient;
extern DPLAY_API const IID IID_IDirectPlayVoiceClient;
extern DPLAY_API const CLSID CLSID_DirectPlayVoiceTest;
extern DPLAY_API const IID IID_IDirectPlayVoiceTest;
extern DPLAY_API const GUID DPVCTGUID_TRUESPEECH;
extern DPLAY_API const GUID DSDEVID_DefaultVoicePlayback;
extern DPLAY_API const GUID DSDEVID_DefaultVoiceCapture;

// ------------------------------------------------------------ codes
constexpr HRESULT DV_OK = S_OK;
constexpr HRESULT DV_FULLDUPLEX = 0x00150005;
constexpr HRESULT DV_HALFDUPLEX = 0x0015000A;
constexpr HRESULT DVERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DVERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DVERR_INVALIDPOINTER = E_POINTER;
constexpr HRESULT DVERR_INVALIDFLAGS = static_cast<HRESULT>(0x80150078);
constexpr HRESULT DVERR_INVALIDOBJECT = static_cast<HRESULT>(0x80150082);
constexpr HRESULT DVERR_NOVOICESESSION = static_cast<HRESULT>(0x8015012E);
constexpr HRESULT DVERR_NOTINITIALIZED = static_cast<HRESULT>(0x80150169);
constexpr HRESULT DVERR_COMPRESSIONNOTSUPPORTED = static_cast<HRESULT>(0x80150172);
constexpr HRESULT DVERR_SOUNDINITFAILURE = static_cast<HRESULT>(0x80150174);
constexpr HRESULT DVERR_SENDERROR = static_cast<HRESULT>(0x80150175);
constexpr HRESULT DVERR_INVALIDDEVICE = static_cast<HRESULT>(0x8015017C);
constexpr HRESULT DVERR_RUNSETUP = static_cast<HRESULT>(0x80150183);
constexpr HRESULT DVERR_INCOMPATIBLEVERSION = static_cast<HRESULT>(0x80150184);
constexpr HRESULT DVERR_TRANSPORTNOSESSION = static_cast<HRESULT>(0x8015018B);
constexpr HRESULT DVERR_TRANSPORTNOPLAYER = static_cast<HRESULT>(0x8015018C);
// Ours.
constexpr HRESULT DVERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x80150010);
constexpr HRESULT DVERR_NOTCONNECTED = static_cast<HRESULT>(0x80150020);
constexpr HRESULT DVERR_ALREADYPENDING = static_cast<HRESULT>(0x80150030);
constexpr HRESULT DVERR_HOSTING = static_cast<HRESULT>(0x80150040);
constexpr HRESULT DVERR_CONNECTABORTED = static_cast<HRESULT>(0x80150050);

// ------------------------------------------------------------ flags and values
constexpr DVID DVID_ALLPLAYERS = 0;
constexpr DWORD DVSESSIONTYPE_PEER = 1;
constexpr DWORD DVFLAGS_SYNC = 0x1;
constexpr DWORD DVFLAGS_QUERYONLY = 0x2;
constexpr DWORD DVCLIENTCONFIG_AUTORECORDVOLUME = 0x8;
constexpr DWORD DVCLIENTCONFIG_AUTOVOICEACTIVATED = 0x20;
constexpr DWORD DVCLIENTCONFIG_ECHOSUPPRESSION = 0x08000000;
constexpr DWORD DVSOUNDCONFIG_AUTOSELECT = 0x1;
constexpr DWORD DVSOUNDCONFIG_HALFDUPLEX = 0x2;
constexpr DWORD DVSOUNDCONFIG_NOFOCUS = 0x20000000;
constexpr LONG DVRECORDVOLUME_LAST = 1;
constexpr DWORD DVTHRESHOLD_UNUSED = 0xFFFFFFFE;

// ------------------------------------------------------------ records
struct DVSESSIONDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwSessionType;
  GUID guidCT;
  DWORD dwBufferQuality;
  DWORD dwBufferAggressiveness;
};

struct DVCLIENTCONFIG {
  DWORD dwSize;
  DWORD dwFlags;
  LONG lRecordVolume;
  LONG lPlaybackVolume;
  DWORD dwThreshold;
  DWORD dwBufferQuality;
  DWORD dwBufferAggressiveness;
  DWORD dwNotifyPeriod;
};

struct DVSOUNDDEVICECONFIG {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidPlaybackDevice;
  void* lpdsPlaybackDevice;
  GUID guidCaptureDevice;
  void* lpdsCaptureDevice;
  HWND hwndAppWindow;
  void* lpdsMainBuffer;
  DWORD dwMainBufferFlags;
  DWORD dwMainBufferPriority;
};

// ------------------------------------------------------------ messages
constexpr DWORD DVMSGID_CREATEVOICEPLAYER = 1;
constexpr DWORD DVMSGID_DELETEVOICEPLAYER = 2;
constexpr DWORD DVMSGID_RECORDSTART = 6;
constexpr DWORD DVMSGID_RECORDSTOP = 7;
constexpr DWORD DVMSGID_CONNECTRESULT = 8;
constexpr DWORD DVMSGID_HOSTMIGRATED = 12;
constexpr DWORD DVMSGID_LOCALHOSTSETUP = 18;
// Not DirectPlay's: this substitute's client tells so when a file of the
// audio device cannot serve; it goes on without that file.
constexpr DWORD DVMSGID_DEVICEREFUSED = 0x8001;

struct IDirectPlayVoiceServer;

struct DVMSG_CREATEVOICEPLAYER {
  DWORD dwSize;
  DVID dvidPlayer;
  DWORD dwFlags;
  PVOID pvPlayerContext;
};

struct DVMSG_DELETEVOICEPLAYER {
  DWORD dwSize;
  DVID dvidPlayer;
  PVOID pvPlayerContext;
};

struct DVMSG_CONNECTRESULT {
  DWORD dwSize;
  HRESULT hrResult;
};
struct DVMSG_DEVICEREFUSED {
  DWORD dwSize;
  const char* device;  // "microphone" or "speaker"
  const char* path;
  const char* reason;  // "not a regular file", "no such file", ...
};

struct DVMSG_RECORDSTART {
  DWORD dwSize;
  DWORD dwPeakLevel;
  PVOID pvLocalPlayerContext;
};
using DVMSG_RECORDSTOP = DVMSG_RECORDSTART;

struct DVMSG_HOSTMIGRATED {
  DWORD dwSize;
  DVID dvidNewHostID;
  IDirectPlayVoiceServer* pdvServerInterface;  // on the new host only, else null
};

struct DVMSG_LOCALHOSTSETUP {
  DWORD dwSize;
  PVOID pvContext;  // the handler may change both
  PDVMESSAGEHANDLER pMessageHandler;
};

// ------------------------------------------------------------ interfaces
struct IDirectPlayVoiceServer : IUnknown {
  virtual HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID context,
                             DWORD* messageMask, DWORD maskElements) = 0;
  virtual HRESULT StartSession(DVSESSIONDESC* desc, DWORD flags) = 0;
  virtual HRESULT StopSession(DWORD flags) = 0;
};

struct IDirectPlayVoiceClient : IUnknown {
  virtual HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID context,
                             DWORD* messageMask, DWORD maskElements) = 0;
  virtual HRESULT Connect(DVSOUNDDEVICECONFIG* sound, DVCLIENTCONFIG* client, DWORD flags) = 0;
  virtual HRESULT Disconnect(DWORD flags) = 0;
  virtual HRESULT GetClientConfig(DVCLIENTCONFIG* config) = 0;
  virtual HRESULT SetClientConfig(DVCLIENTCONFIG* config) = 0;
  virtual HRESULT SetTransmitTargets(DVID* targets, DWORD count, DWORD flags) = 0;
};

struct IDirectPlayVoiceTest : IUnknown {
  virtual HRESULT CheckAudioSetup(const GUID* playback, const GUID* capture, HWND window,
                                  DWORD flags) = 0;
};
