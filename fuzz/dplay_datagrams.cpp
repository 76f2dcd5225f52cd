// Datagrams of the peer-to-peer platform substitute: the input arrives at a
// hosting peer's port from a stranger, while a second peer is in its
// session. Whatever it holds, the session lives: no player is dropped, the
// session is not ended, nothing reaches the application as a message.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/support/Loopback.h"
#include "fuzz/support/Sim.h"
#include "dplay/Address.h"
#include "dplay/Com.h"
#include "dplay/DPlay8.h"
#include "dplay/Diagnostics.h"
#include "dplay/WideText.h"

namespace {

using dplay::MakeAddress;
using dplay::Widen;

const GUID kApp = {0x5A7E1C01, 0x4F2B, 0x4C3D, {0x9E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// Each peer has its own port, so both can run on the one address that Session takes from
// OwnAddress.
constexpr uint16_t kHostPort = 7463, kJoinerPort = 7464;

// Both peers register the same Handler, so these count events of host and joiner together. Nothing
// sets them back between inputs: the checks for zero cover the whole run since start-up.
std::atomic<int> s_connected{0}, s_destroyed{0}, s_terminated{0}, s_received{0};

// Every message is answered with DPN_OK. That also lets the joiner in, since DirectPlay takes any
// other answer to a connect indication as a refusal.
HRESULT Handler(void*, DWORD type, void*) {
  if (type == DPN_MSGID_CONNECT_COMPLETE) s_connected++;
  if (type == DPN_MSGID_DESTROY_PLAYER) s_destroyed++;
  if (type == DPN_MSGID_TERMINATE_SESSION) s_terminated++;
  if (type == DPN_MSGID_RECEIVE) s_received++;
  return DPN_OK;
}

IDirectPlay8Peer* NewPeer() {
  void* object = nullptr;
  fuzz::Require(CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IDirectPlay8Peer, &object) == S_OK,
                "peer object");
  auto* peer = static_cast<IDirectPlay8Peer*>(object);
  fuzz::Require(peer->Initialize(nullptr, &Handler, 0) == S_OK, "peer initialize");
  return peer;
}

// QueryInterface hands out a reference of its own, so each call gives it back; the wait loops call
// this many times per input.
DPN_DIAG_COUNTERS Counters(IDirectPlay8Peer* peer) {
  DPN_DIAG_COUNTERS c{};
  IDirectPlay8Diagnostics* diag = nullptr;
  peer->QueryInterface(IID_IDirectPlay8Diagnostics, reinterpret_cast<void**>(&diag));
  fuzz::Require(diag != nullptr, "diagnostics");
  diag->GetCounters(&c);
  diag->Release();
  return c;
}

// The member initialisers make both peers before the constructor body runs, so COM must be up
// before a Session is built.
struct Session {
  std::string ip = fuzz::Listener::OwnAddress();
  IDirectPlay8Peer* host = NewPeer();
  IDirectPlay8Peer* joiner = NewPeer();
  // Never bound to either peer's port: the system picks a source port at the first send, and later
  // inputs come from that same port.
  int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};

  Session() {
    std::u16string name = Widen("fuzz");
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kApp;
    desc.dwMaxPlayers = 50;
    desc.pwszSessionName = name.data();
    IDirectPlay8Address* device = MakeAddress(ip, kHostPort);
    fuzz::Require(host->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0) == S_OK, "host");
    device->Release();

    DPN_APPLICATION_DESC join{};
    join.dwSize = sizeof join;
    join.guidApplication = kApp;
    IDirectPlay8Address* to = MakeAddress(ip, kHostPort);
    IDirectPlay8Address* own = MakeAddress(ip, kJoinerPort);
    DPNHANDLE handle = 0;
    // Without the synchronous flag Connect only starts the join, so the loop below watches the
    // host's player count for the outcome.
    joiner->Connect(&join, to, own, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &handle, 0);
    to->Release();
    own->Release();
    // The host counts as a player itself, so 2 means that the joiner is in. The limit is 1000
    // sleeps of 10 ms, about 10 s.
    for (int waited = 0; Counters(host).players < 2; waited += 10) {
      fuzz::Require(waited < 10000, "the second peer joins");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    target.sin_family = AF_INET;
    target.sin_port = htons(kHostPort);
    inet_pton(AF_INET, ip.c_str(), &target.sin_addr);
  }

  void Send(const uint8_t* data, size_t size) {
    sendto(stranger, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
};

Session* s_session = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Require(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)), "COM");
  s_session = new Session();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  // Read before the first send: a later reading could already include the input, and the wait for
  // two more would then run to its limit. From 40, for example, the loop waits for 42.
  uint64_t before = Counters(s_session->host).datagramsReceived;
  s_session->Send(data, size);
  // The host's one service thread takes datagrams in order: once the short
  // marker after the input has arrived, the input has been handled.
  const uint8_t marker[1] = {0};
  s_session->Send(marker, sizeof marker);
  for (int waited = 0; Counters(s_session->host).datagramsReceived < before + 2; ++waited) {
    // 200000 sleeps of 20 microseconds make at least 4 s before the host counts as stuck.
    fuzz::Require(waited < 200000, "the host stopped taking datagrams");
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  DPN_DIAG_COUNTERS c = Counters(s_session->host);
  // Host and joiner must both still be there.
  fuzz::Require(c.players >= 2, "a stranger's datagram dropped a player");
  fuzz::Require(s_destroyed == 0 && s_terminated == 0, "a stranger's datagram ended the session");
  fuzz::Require(s_received == 0, "a stranger's datagram reached the application");
  return 0;
}
