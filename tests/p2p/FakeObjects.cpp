#include "tests/p2p/FakeObjects.h"

#include <atomic>
#include <cstring>

#include "p2p/DPlaySession.h"
#include "platform/Time.h"
#include "dplay/Address.h"
#include "dplay/Com.h"
#include "dplay/WideText.h"

namespace p2ptest {

namespace {
// Not recursive: a method that holds it, such as GetPeerInfo or SendTo, must not use Call(), which
// locks it too.
std::mutex g_mutex;
Script g_script;
Recorded g_recorded;
// Atomic because the code under test may read the clock on another thread while a test sets it.
// InstallFakes does not reset it, so a value set by one test stays until the next SetTick.
std::atomic<uint32_t> g_tick{100000};

void Call(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_recorded.calls.push_back(name);
}

// Hands the interface's id to ComObject, so a concrete fake only names its IID and overrides the
// methods of its own interface.
template <typename I>
class Fake : public dplay::ComObject<I> {
 public:
  explicit Fake(const IID& iid) : dplay::ComObject<I>(iid) {}
};

class FakePeer : public Fake<IDirectPlay8Peer> {
 public:
  FakePeer() : Fake(IID_IDirectPlay8Peer) {}
  HRESULT Initialize(PVOID, PFNDPNMESSAGEHANDLER, DWORD) override {
    Call("Initialize");
    return S_OK;
  }
  HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD, const void*,
               const void*, PVOID, DWORD) override {
    Call("Host");
    // The copy keeps the caller's pointers, which may no longer be valid once Host returns. The
    // session name is therefore also kept as a string of its own, and that is the one to read
    // afterwards.
    g_recorded.hostDesc = *desc;
    g_recorded.hostSessionName = dplay::WideFrom(desc->pwszSessionName);
    g_recorded.deviceAddress = Components(devices[0]);
    return g_script.hostResult;
  }
  HRESULT EnumHosts(DPN_APPLICATION_DESC*, IDirectPlay8Address* host, IDirectPlay8Address* device,
                    PVOID, DWORD, DWORD count, DWORD, DWORD, PVOID, DPNHANDLE* handle,
                    DWORD) override {
    Call("EnumHosts");
    g_recorded.enumHostAddress = Components(host);
    // An address without a port adds an empty text here, so enumPorts still has one entry per
    // search.
    g_recorded.enumPorts.push_back(g_recorded.enumHostAddress["port"]);
    g_recorded.deviceAddress = Components(device);
    g_recorded.enumCount = count;
    // Numbers the searches from 77: the first has one port recorded, 77 + 1 - 1 = 77, the second
    // gets 78. A later "Cancel 78 ..." in the log thus names the search it ended.
    if (handle) *handle = DPNHANDLE(77 + g_recorded.enumPorts.size() - 1);
    return g_script.enumResult;
  }
  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override {
    Call("Cancel " + std::to_string(handle) + " " + std::to_string(flags));
    return S_OK;
  }
  HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                  IDirectPlay8Address* device, const void*, const void*, const void*, DWORD, PVOID,
                  PVOID, DPNHANDLE* handle, DWORD) override {
    Call("Connect");
    g_recorded.connectDesc = *desc;
    g_recorded.connectAddress = Components(host);
    g_recorded.deviceAddress = Components(device);
    // A fixed handle, distinct from those of the first eleven searches (77 to 87).
    if (handle) *handle = 88;
    return g_script.connectResult;
  }
  HRESULT Close(DWORD) override {
    Call("Close");
    return S_OK;
  }
  HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID, DPNHANDLE*, DWORD flags) override {
    Call("SetPeerInfo");
    g_recorded.infoName = dplay::WideFrom(info->pwszName);
    auto* d = static_cast<const uint8_t*>(info->pvData);
    // Copies the bytes, since the block belongs to the caller. A null block of size zero gives an
    // empty vector.
    g_recorded.infoData.assign(d, d + info->dwDataSize);
    g_recorded.infoFlags = flags;
    return S_OK;
  }
  HRESULT GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override {
    std::lock_guard lock(g_mutex);
    auto it = g_script.players.find(id);
    if (it == g_script.players.end()) return DPNERR_INVALIDPLAYER;
    Script::Player& p = it->second;
    // Each call uses up one of these answers, a call that only asks for the size included. With 3
    // set, three calls get DPNERR_CONNECTING and the fourth goes on.
    if (p.connectingAnswers > 0) {
      --p.connectingAnswers;
      return DPNERR_CONNECTING;
    }
    // UTF-16 text with its terminating null: "PEER01" takes 2 * (6 + 1) = 14 bytes.
    DWORD nameBytes = DWORD(2 * (p.name.size() + 1));
    DWORD need = DWORD(sizeof(DPN_PLAYER_INFO) + nameBytes + p.data.size());
    // The usual two calls: a null or too small buffer gets the needed size back, a second call
    // with that size gets the content. "PEER01" with a 48-byte block needs 62 bytes on top of the
    // structure. size is read and written here, so it must not be null.
    if (!info || *size < need) {
      *size = need;
      return DPNERR_BUFFERTOOSMALL;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(info);
    auto* name = reinterpret_cast<WCHAR*>(bytes + sizeof(DPN_PLAYER_INFO));
    std::memcpy(name, p.name.c_str(), nameBytes);
    uint8_t* data = bytes + sizeof(DPN_PLAYER_INFO) + nameBytes;
    if (!p.data.empty()) std::memcpy(data, p.data.data(), p.data.size());
    info->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    // Both pointers lead into the caller's buffer, behind the structure, so they are valid only as
    // long as that buffer.
    info->pwszName = name;
    info->pvData = p.data.empty() ? nullptr : data;
    info->dwDataSize = DWORD(p.data.size());
    info->dwPlayerFlags = p.flags;
    return S_OK;
  }
  HRESULT GetPeerAddress(DPNID id, IDirectPlay8Address** address, DWORD) override {
    std::lock_guard lock(g_mutex);
    auto it = g_script.players.find(id);
    if (it == g_script.players.end()) return DPNERR_INVALIDPLAYER;
    *address = dplay::MakeAddress(it->second.host, uint16_t(it->second.port));
    return S_OK;
  }
  HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD, DWORD timeout, PVOID,
                 DPNHANDLE*, DWORD flags) override {
    std::lock_guard lock(g_mutex);
    g_recorded.sendTarget = target;
    // Keeps the first buffer of the latest message only; sends tells how many there were.
    g_recorded.sent.assign(buffers[0].pBufferData,
                           buffers[0].pBufferData + buffers[0].dwBufferSize);
    g_recorded.sendFlags = flags;
    g_recorded.sendTimeout = timeout;
    ++g_recorded.sends;
    return g_script.sendResult;
  }
  HRESULT GetSendQueueInfo(DPNID, DWORD* messages, DWORD*, DWORD) override {
    // Only the message count is scripted; the byte count is left as the caller had it.
    if (messages) *messages = g_script.sendQueue;
    return S_OK;
  }
  HRESULT GetPlayerContext(DPNID, PVOID* context, DWORD) override {
    Call("GetPlayerContext");
    if (context) *context = nullptr;
    return S_OK;
  }
};

class FakeNat : public Fake<IDirectPlay8NATResolver> {
 public:
  FakeNat() : Fake(IID_IDirectPlay8NATResolver) {}
  HRESULT Initialize(PVOID, PFNDPNMESSAGEHANDLER, DWORD) override { return S_OK; }
  HRESULT Start(IDirectPlay8Address**, DWORD, DWORD) override {
    Call("nat.Start");
    return g_script.natStartResult;
  }
  HRESULT Close(DWORD) override { return S_OK; }
  // Succeeds with a count of zero: the resolver has no address to offer.
  HRESULT GetAddresses(IDirectPlay8Address**, DWORD* count, DWORD) override {
    *count = 0;
    return S_OK;
  }
};

class FakeServer : public Fake<IDirectPlayVoiceServer> {
 public:
  FakeServer() : Fake(IID_IDirectPlayVoiceServer) {}
  // Logged from the destructor, so it marks the moment the object is really deleted, and tests can
  // compare that with the calls around it.
  ~FakeServer() override { Call("server.Released"); }
  HRESULT Initialize(IUnknown*, PDVMESSAGEHANDLER, PVOID, DWORD*, DWORD) override {
    Call("server.Initialize");
    return S_OK;
  }
  HRESULT StartSession(DVSESSIONDESC*, DWORD) override {
    Call("server.StartSession");
    return S_OK;
  }
  HRESULT StopSession(DWORD) override {
    Call("server.StopSession");
    return S_OK;
  }
};

class FakeClient : public Fake<IDirectPlayVoiceClient> {
 public:
  FakeClient() : Fake(IID_IDirectPlayVoiceClient) {}
  ~FakeClient() override { Call("client.Released"); }
  HRESULT Initialize(IUnknown*, PDVMESSAGEHANDLER, PVOID, DWORD*, DWORD) override {
    Call("client.Initialize");
    return S_OK;
  }
  HRESULT Connect(DVSOUNDDEVICECONFIG*, DVCLIENTCONFIG* config, DWORD) override {
    Call("client.Connect");
    g_recorded.clientFlagsConnect = config->dwFlags;
    return g_script.clientConnectResult;
  }
  HRESULT Disconnect(DWORD) override {
    Call("client.Disconnect");
    return S_OK;
  }
  HRESULT GetClientConfig(DVCLIENTCONFIG* config) override {
    *config = g_script.clientConfig;
    return S_OK;
  }
  HRESULT SetClientConfig(DVCLIENTCONFIG* config) override {
    // Only recorded: GetClientConfig goes on answering the scripted configuration, not the one set
    // here.
    g_recorded.clientFlagsSet = config->dwFlags;
    return S_OK;
  }
  HRESULT SetTransmitTargets(DVID* targets, DWORD count, DWORD) override {
    // A count of zero adds an empty list, which a test can tell from no call at all.
    g_recorded.targets.emplace_back(targets, targets + count);
    return S_OK;
  }
};

class FakeTest : public Fake<IDirectPlayVoiceTest> {
 public:
  FakeTest() : Fake(IID_IDirectPlayVoiceTest) {}
  HRESULT CheckAudioSetup(const GUID*, const GUID*, HWND, DWORD) override {
    Call("test.CheckAudioSetup");
    return g_script.audioCheck;
  }
};

// Gives each class a plain function that OverrideClass can take. The cast goes through I, so the
// IUnknown returned is the one of that interface.
template <typename T, typename I>
IUnknown* Make() {
  return static_cast<I*>(new T);
}

uint32_t Tick() { return g_tick.load(); }
}  // namespace

// InstallFakes assigns into the same object, so a reference taken earlier stays valid and then
// shows the fresh script.
Script& script() { return g_script; }
Recorded& recorded() { return g_recorded; }
// A copy made under the lock, so it does not change while other threads go on logging.
std::vector<std::string> Calls() {
  std::lock_guard lock(g_mutex);
  return g_recorded.calls;
}
void SetTick(uint32_t ms) { g_tick = ms; }

// Components the address lacks are left out of the map, and a null address gives an empty one.
// Texts and numbers are asked for in separate loops because they have different getters.
std::map<std::string, std::string> Components(IDirectPlay8Address* address) {
  std::map<std::string, std::string> out;
  if (!address) return out;
  for (const char* name : {"hostname", "natresolver", "natresolveruserstring"}) {
    std::u16string text;
    if (dplay::AddressString(address, name, &text)) out[name] = dplay::Narrow(text);
  }
  for (const char* name : {"port", "traversalmode"}) {
    DWORD value = 0;
    if (dplay::AddressDword(address, name, &value)) out[name] = std::to_string(value);
  }
  return out;
}

void InstallFakes() {
  g_script = Script{};
  g_recorded = Recorded{};
  dplay::OverrideClass(CLSID_DirectPlay8Peer, Make<FakePeer, IDirectPlay8Peer>);
  dplay::OverrideClass(CLSID_DirectPlay8NATResolver, Make<FakeNat, IDirectPlay8NATResolver>);
  dplay::OverrideClass(CLSID_DirectPlayVoiceServer, Make<FakeServer, IDirectPlayVoiceServer>);
  dplay::OverrideClass(CLSID_DirectPlayVoiceClient, Make<FakeClient, IDirectPlayVoiceClient>);
  dplay::OverrideClass(CLSID_DirectPlayVoiceTest, Make<FakeTest, IDirectPlayVoiceTest>);
  platform::SetTickSource(Tick);
}

void SetPlayer(DPNID id, const std::u16string& name, const std::vector<uint8_t>& data,
               DWORD flags) {
  std::lock_guard lock(g_mutex);
  // Creates the entry or reuses it. Host, port and connectingAnswers of an existing entry are
  // kept, so a test may set them before the player is filled in.
  Script::Player& p = g_script.players[id];
  p.name = name;
  p.data = data;
  p.flags = flags;
}

}  // namespace p2ptest
