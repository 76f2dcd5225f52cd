// DirectPlay 8 as the peer-to-peer code uses it: the peer, address and NAT
// resolver interfaces, their records, messages and codes. Declared from
// what the plug-in relies on; values the plug-in never names are ours.
#pragma once

#include "dplay/ComBase.h"

using DPNID = DWORD;
using DPNHANDLE = DWORD;
using PFNDPNMESSAGEHANDLER = HRESULT (*)(PVOID context, DWORD messageType, PVOID message);

extern DPLAY_API const CLSID CLSID_DirectPlay8Peer;
extern DPLAY_API const IID IID_IDirectPlay8Peer;
extern DPLAY_API const CLSID CLSID_DirectPlay8Address;
extern DPLAY_API const IID IID_IDirectPlay8Address;
extern DPLAY_API const GUID CLSID_DP8SP_TCPIP;
extern DPLAY_API const CLSID CLSID_DirectPlay8NATResolver;
extern DPLAY_API const IID IID_IDirectPlay8NATResolver;

// ------------------------------------------------------------ codes
constexpr HRESULT DPN_OK = S_OK;
constexpr HRESULT DPNSUCCESS_PENDING = 0x0015800E;
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_INVALIDPOINTER = E_POINTER;
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_GENERIC = E_FAIL;
constexpr HRESULT DPNERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x80158100);
constexpr HRESULT DPNERR_CONNECTING = static_cast<HRESULT>(0x80158150);
constexpr HRESULT DPNERR_CONNECTIONLOST = static_cast<HRESULT>(0x80158160);
constexpr HRESULT DPNERR_PORTUNAVAILABLE = static_cast<HRESULT>(0x80158185);
constexpr HRESULT DPNERR_ENUMQUERYTOOLARGE = static_cast<HRESULT>(0x80158210);
constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = static_cast<HRESULT>(0x80158320);
constexpr HRESULT DPNERR_INVALIDFLAGS = static_cast<HRESULT>(0x80158340);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = static_cast<HRESULT>(0x80158370);
constexpr HRESULT DPNERR_INVALIDPLAYER = static_cast<HRESULT>(0x80158420);
// Ours (the plug-in only tells success from failure for these).
constexpr HRESULT DPNERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x80158010);
constexpr HRESULT DPNERR_NOTINITIALIZED = static_cast<HRESULT>(0x80158020);
constexpr HRESULT DPNERR_ALREADYCONNECTED = static_cast<HRESULT>(0x80158030);
constexpr HRESULT DPNERR_NOCONNECTION = static_cast<HRESULT>(0x80158040);
constexpr HRESULT DPNERR_USERCANCEL = static_cast<HRESULT>(0x80158050);
constexpr HRESULT DPNERR_INVALIDHANDLE = static_cast<HRESULT>(0x80158060);
constexpr HRESULT DPNERR_DOESNOTEXIST = static_cast<HRESULT>(0x80158070);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = static_cast<HRESULT>(0x80158080);
constexpr HRESULT DPNERR_SESSIONFULL = static_cast<HRESULT>(0x80158090);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = static_cast<HRESULT>(0x801580A0);
constexpr HRESULT DPNERR_SENDTOOLARGE = static_cast<HRESULT>(0x801580B0);
constexpr HRESULT DPNERR_TIMEDOUT = static_cast<HRESULT>(0x801580C0);

// ------------------------------------------------------------ flags and values
constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;
constexpr DWORD DPNINITIALIZE_DISABLEPARAMVAL = 0x1;
constexpr DWORD DPNSESSION_MIGRATE_HOST = 0x4;
constexpr DWORD DPNSESSION_NODPNSVR = 0x40;
constexpr DWORD DPNSESSION_FAST_SIGNED = 0x200;
constexpr DWORD DPNINFO_NAME = 0x1;
constexpr DWORD DPNINFO_DATA = 0x2;
constexpr DWORD DPNPLAYER_LOCAL = 0x2;
constexpr DWORD DPNPLAYER_HOST = 0x4;
constexpr DWORD DPNSEND_NOCOMPLETE = 0x2;
constexpr DWORD DPNSEND_GUARANTEED = 0x8;
constexpr DWORD DPNSEND_NOLOOPBACK = 0x20;
constexpr DWORD DPNSEND_SYNC = 0x80000000;
constexpr DWORD DPNSETPEERINFO_SYNC = 0x80000000;
constexpr DWORD DPNCANCEL_CONNECT = 0x1;
constexpr DWORD DPNCANCEL_ENUM = 0x2;
constexpr DWORD DPNCANCEL_ALL_OPERATIONS = 0x8000;
#ifndef INFINITE  // the system's, of the same value, on Windows
constexpr DWORD INFINITE = 0xFFFFFFFF;
#endif

constexpr DWORD DPNA_DATATYPE_STRING = 1;
constexpr DWORD DPNA_DATATYPE_DWORD = 2;
constexpr DWORD DPNA_DATATYPE_GUID = 3;
constexpr DWORD DPNA_DATATYPE_BINARY = 4;
constexpr DWORD DPNA_DATATYPE_STRING_ANSI = 5;

// ------------------------------------------------------------ records
struct DPN_APPLICATION_DESC {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidInstance;
  GUID guidApplication;
  DWORD dwMaxPlayers;
  DWORD dwCurrentPlayers;
  WCHAR* pwszSessionName;
  WCHAR* pwszPassword;
  PVOID pvReservedData;
  DWORD dwReservedDataSize;
  PVOID pvApplicationReservedData;
  DWORD dwApplicationReservedDataSize;
};

struct DPN_PLAYER_INFO {
  DWORD dwSize;
  DWORD dwInfoFlags;
  WCHAR* pwszName;
  PVOID pvData;
  DWORD dwDataSize;
  DWORD dwPlayerFlags;
};

struct DPN_BUFFER_DESC {
  DWORD dwBufferSize;
  BYTE* pBufferData;
};

// ------------------------------------------------------------ messages
constexpr DWORD DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0001;
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = 0xFFFF0007;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000B;
constexpr DWORD DPN_MSGID_HOST_MIGRATE = 0xFFFF000D;
constexpr DWORD DPN_MSGID_PEER_INFO = 0xFFFF0010;
constexpr DWORD DPN_MSGID_RECEIVE = 0xFFFF0011;
constexpr DWORD DPN_MSGID_TERMINATE_SESSION = 0xFFFF0016;
constexpr DWORD DPN_MSGID_NAT_RESOLVER_QUERY = 0xFFFF0101;

// DESTROY_PLAYER reasons.
constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 1;
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2;

struct IDirectPlay8Address;

struct DPNMSG_ASYNC_OP_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  PVOID pvUserContext;
  HRESULT hResultCode;
};

struct DPNMSG_CONNECT_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  PVOID pvUserContext;
  HRESULT hResultCode;
  PVOID pvApplicationReplyData;
  DWORD dwApplicationReplyDataSize;
  DPNID dpnidLocal;
};

struct DPNMSG_CREATE_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
  PVOID pvPlayerContext;  // the handler may set it; it comes back with the player
};

struct DPNMSG_DESTROY_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
  PVOID pvPlayerContext;
  DWORD dwReason;
};

struct DPNMSG_ENUM_HOSTS_RESPONSE {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;  // valid during the call; Duplicate to keep
  IDirectPlay8Address* pAddressDevice;
  const DPN_APPLICATION_DESC* pApplicationDescription;
  PVOID pvResponseData;
  DWORD dwResponseDataSize;
  PVOID pvUserContext;
  DWORD dwRoundTripLatencyMS;
};

struct DPNMSG_HOST_MIGRATE {
  DWORD dwSize;
  DPNID dpnidNewHost;
  PVOID pvPlayerContext;
};

struct DPNMSG_PEER_INFO {
  DWORD dwSize;
  DPNID dpnidPeer;
  PVOID pvPlayerContext;
};

struct DPNMSG_RECEIVE {
  DWORD dwSize;
  DPNID dpnidSender;
  PVOID pvPlayerContext;
  BYTE* pReceiveData;  // valid only during the call
  DWORD dwReceiveDataSize;
  DPNHANDLE hBufferHandle;
  DWORD dwReceiveFlags;
};

struct DPNMSG_TERMINATE_SESSION {
  DWORD dwSize;
  HRESULT hResultCode;
  PVOID pvTerminateData;
  DWORD dwTerminateDataSize;
};

struct DPNMSG_NAT_RESOLVER_QUERY {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;
  IDirectPlay8Address* pAddressDevice;
  WCHAR* pwszUserString;  // null when the querying peer gave none
};

// ------------------------------------------------------------ interfaces
struct IDirectPlay8Address : IUnknown {
  virtual HRESULT SetSP(const GUID* sp) = 0;
  virtual HRESULT GetSP(GUID* sp) = 0;
  virtual HRESULT AddComponent(const WCHAR* name, const void* data, DWORD dataSize,
                               DWORD dataType) = 0;
  virtual HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* bufferSize,
                                     DWORD* dataType) = 0;
  virtual HRESULT Duplicate(IDirectPlay8Address** copy) = 0;
};

struct IDirectPlay8Peer : IUnknown {
  virtual HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  virtual HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices,
                       DWORD deviceCount, const void* security, const void* credentials,
                       PVOID playerContext, DWORD flags) = 0;
  virtual HRESULT EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                            IDirectPlay8Address* device, PVOID userData, DWORD userDataSize,
                            DWORD enumCount, DWORD retryIntervalMs, DWORD timeOutMs,
                            PVOID userContext, DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) = 0;
  virtual HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                          IDirectPlay8Address* device, const void* security,
                          const void* credentials, const void* userConnectData,
                          DWORD userConnectDataSize, PVOID playerContext, PVOID asyncContext,
                          DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;
  virtual HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* handle,
                              DWORD flags) = 0;
  virtual HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) = 0;
  virtual HRESULT GetPeerAddress(DPNID player, IDirectPlay8Address** address, DWORD flags) = 0;
  virtual HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount,
                         DWORD timeOutMs, PVOID asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags) = 0;
  virtual HRESULT GetPlayerContext(DPNID player, PVOID* context, DWORD flags) = 0;
};

struct IDirectPlay8NATResolver : IUnknown {
  virtual HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  virtual HRESULT Start(IDirectPlay8Address** devices, DWORD deviceCount, DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;
  virtual HRESULT GetAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD flags) = 0;
};
