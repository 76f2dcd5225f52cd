#include "tests/dplay/DPlayFixture.h"

#include <filesystem>

namespace dptest {

using namespace dplay;

const GUID kApp = {0xD6ECA838, 0x013C, 0x44A3, {0x85, 0xEC, 0xDA, 0xDD, 0xC7, 0x7A, 0xB0, 0x3E}};
const GUID kOtherApp = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string AddressText(IDirectPlay8Address* address) {
  std::u16string host;
  DWORD port = 0;
  if (!AddressString(address, "hostname", &host) || !AddressDword(address, "port", &port))
    return "";
  return Narrow(host) + ":" + std::to_string(port);
}

size_t ProcessThreads() {
  // A sanitizer's runtime starts a thread of its own along with the first
  // one: counted from the first call on.
  static const bool started = (std::thread([] {}).join(), true);
  (void)started;
  size_t n = 0;
  for ([[maybe_unused]] auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TestPeer::TestPeer(std::string ip) : ip_(std::move(ip)) {
  void* object = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectPlay8Peer, &object));
  peer_ = static_cast<IDirectPlay8Peer*>(object);
  EXPECT_EQ(S_OK, peer_->Initialize(this, &TestPeer::Handler, DPNINITIALIZE_DISABLEPARAMVAL));
  SetInfo("P" + ip_.substr(ip_.rfind('.') + 1), {});
}

TestPeer::~TestPeer() {
  if (peer_) {
    // Closed while the members still exist, so a callback during Close still finds the mutex and
    // the log.
    peer_->Close(0);
    peer_->Release();
  }
}

HRESULT TestPeer::Host(uint16_t port, const GUID& app, DWORD flags) {
  std::u16string name = Widen("S" + ip_);
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flags;
  desc.guidApplication = app;
  desc.dwMaxPlayers = 50;
  // Points into the local name, which therefore has to live until Host returns.
  desc.pwszSessionName = name.data();
  IDirectPlay8Address* device = MakeAddress(ip_, port);
  HRESULT hr = peer_->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
  device->Release();
  return hr;
}

// Returns an immediate refusal as it is, E_FAIL when no outcome arrives in time, and otherwise the
// code from the completion message. The wait looks at the whole log, so connect once per TestPeer.
HRESULT TestPeer::ConnectTo(const std::string& hostIp, uint16_t hostPort, uint16_t ownPort) {
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.guidApplication = kApp;
  IDirectPlay8Address* host = MakeAddress(hostIp, hostPort);
  IDirectPlay8Address* device = MakeAddress(ip_, ownPort);
  DPNHANDLE handle = 0;
  HRESULT hr = peer_->Connect(&desc, host, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              &handle, 0);
  host->Release();
  device->Release();
  // A pending connect is a success code and passes on to the wait.
  if (FAILED(hr)) return hr;
  if (!WaitForType(DPN_MSGID_CONNECT_COMPLETE)) return E_FAIL;
  return EventsOf(DPN_MSGID_CONNECT_COMPLETE).back().hr;
}

DPNHANDLE TestPeer::Search(const std::string& hostIp, uint16_t ownPort, void* context) {
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.guidApplication = kApp;
  IDirectPlay8Address* device = MakeAddress(ip_, ownPort);
  IDirectPlay8Address* host = nullptr;
  if (!hostIp.empty()) host = MakeAddress(hostIp, 7463);
  DPNHANDLE handle = 0;
  HRESULT hr =
      peer_->EnumHosts(&desc, host, device, nullptr, 0, INFINITE, 200, 0, context, &handle, 0);
  EXPECT_EQ(DPNSUCCESS_PENDING, hr);
  device->Release();
  if (host) host->Release();
  return handle;
}

void TestPeer::SetInfo(const std::string& name, const std::vector<uint8_t>& data) {
  std::u16string wide = Widen(name);
  DPN_PLAYER_INFO info{};
  info.dwSize = sizeof info;
  info.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
  info.pwszName = wide.data();
  info.pvData = const_cast<uint8_t*>(data.data());
  info.dwDataSize = static_cast<DWORD>(data.size());
  // The synchronous flag matters: info points into a local string and the caller's vector, which
  // need only last until the call returns.
  EXPECT_EQ(S_OK, peer_->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC));
}

HRESULT TestPeer::SendToAll(const std::vector<uint8_t>& bytes, DWORD flags) {
  DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
  DPNHANDLE handle;
  return peer_->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 100, nullptr, &handle, flags);
}

DPN_DIAG_COUNTERS TestPeer::Counters() {
  // Stays all zero when the interface can't be had.
  DPN_DIAG_COUNTERS c{};
  IDirectPlay8Diagnostics* diag = nullptr;
  EXPECT_EQ(S_OK,
            peer_->QueryInterface(IID_IDirectPlay8Diagnostics, reinterpret_cast<void**>(&diag)));
  if (diag) {
    diag->GetCounters(&c);
    diag->Release();
  }
  return c;
}

// pred runs with mutex_ held, so it must not call Events, EventsOf or ThreadCount, which lock it
// again. Counters takes no lock here and may be used.
bool TestPeer::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred, double seconds) {
  // Polled as well, for conditions on counters rather than on events.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::unique_lock lock(mutex_);
  // The condition is tested before the clock, so it gets a last look even after the deadline.
  while (!pred(events_)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    cv_.wait_for(lock, std::chrono::milliseconds(20));
  }
  return true;
}

// Counts from the start of the log, so events from before the call count too.
bool TestPeer::WaitForType(DWORD type, size_t count, double seconds) {
  return WaitFor(
      [&](const std::vector<Event>& ev) {
        size_t n = 0;
        for (auto& e : ev) n += e.type == type;
        return n >= count;
      },
      seconds);
}

void TestPeer::ClearEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  events_.shrink_to_fit();
}

// Returns a copy, so the caller can go through it while handler threads append.
std::vector<Event> TestPeer::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Event> TestPeer::EventsOf(DWORD type) {
  std::vector<Event> out;
  for (auto& e : Events())
    if (e.type == type) out.push_back(e);
  return out;
}

size_t TestPeer::ThreadCount() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

HRESULT TestPeer::Handler(void* context, DWORD type, void* message) {
  return static_cast<TestPeer*>(context)->Handle(type, message);
}

HRESULT TestPeer::Handle(DWORD type, void* message) {
  Event e;
  e.type = type;
  switch (type) {
    case DPN_MSGID_CREATE_PLAYER: {
      auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
      e.player = m->dpnidPlayer;
      DWORD size = 0;
      if (peer_->GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0) == DPNERR_BUFFERTOOSMALL) {
        std::vector<uint8_t> buffer(size);
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        info->dwSize = 24;
        if (peer_->GetPeerInfo(m->dpnidPlayer, info, &size, 0) == S_OK &&
            (info->dwPlayerFlags & DPNPLAYER_LOCAL))
          id_ = m->dpnidPlayer;
      }
      m->pvPlayerContext = ContextFor(m->dpnidPlayer);
      e.context = m->pvPlayerContext;
      break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
      auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
      e.player = m->dpnidPlayer;
      e.context = m->pvPlayerContext;
      e.hr = static_cast<HRESULT>(m->dwReason);
      break;
    }
    case DPN_MSGID_PEER_INFO: {
      auto* m = static_cast<DPNMSG_PEER_INFO*>(message);
      e.player = m->dpnidPeer;
      e.context = m->pvPlayerContext;
      break;
    }
    case DPN_MSGID_RECEIVE: {
      auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      e.player = m->dpnidSender;
      e.context = m->pvPlayerContext;
      e.data.assign(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
      if (receiveDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(receiveDelayMs));
      break;
    }
    case DPN_MSGID_HOST_MIGRATE: {
      auto* m = static_cast<DPNMSG_HOST_MIGRATE*>(message);
      e.player = m->dpnidNewHost;
      e.context = m->pvPlayerContext;
      break;
    }
    case DPN_MSGID_CONNECT_COMPLETE:
      e.hr = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
      break;
    case DPN_MSGID_TERMINATE_SESSION:
      e.hr = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
      break;
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
      auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
      e.sessionName = WideFrom(m->pApplicationDescription->pwszSessionName);
      e.instance = m->pApplicationDescription->guidInstance;
      e.application = m->pApplicationDescription->guidApplication;
      e.sender = AddressText(m->pAddressSender);
      e.context = m->pvUserContext;
      break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE:
      e.context = static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message)->pvUserContext;
      e.hr = static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message)->hResultCode;
      break;
    default: break;
  }
  std::lock_guard lock(mutex_);
  threads_.insert(std::this_thread::get_id());
  events_.push_back(std::move(e));
  cv_.notify_all();
  return S_OK;
}

}  // namespace dptest
