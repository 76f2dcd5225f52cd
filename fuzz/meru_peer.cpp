// MERU's two wire formats from a peer: the 48-byte peer data block (with the
// player info at CREATE_PLAYER and PEER_INFO) and the 80-byte position
// message (RECEIVE), through DPlayMessageHandler over the scripted
// DirectPlay objects, then frames so the plug-in builds and moves the
// peer's aircraft. No traffic object may ever hold a position, attitude or
// motion that is not finite, nor a place off the earth; the peer's aircraft
// goes with the peer.
//
// Input: [n][n bytes of peer data] then steps, each [tag][len][len bytes]:
// tag even = a RECEIVE of those bytes, odd = new peer data (PEER_INFO); a
// frame after each.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"
#include "p2p/DPlaySession.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "tests/p2p/FakeObjects.h"

namespace {

constexpr DPNID kPeer = 0x4242;
// Long enough that every frame also builds pending aircraft and sends; the
// tick count moves on with each frame, so that a message whose sender time
// keeps pace (the first at 100500, then 250 ms a step) moves the aircraft.
constexpr float kFrame = 0.25f;
constexpr uint32_t kStartTick = 100000, kFrameMs = 250;
uint32_t s_now = kStartTick;

void Frame(fuzz::Sim& sim, int n = 1) {
  s_now += kFrameMs;
  p2ptest::SetTick(s_now);
  sim.Frames(n, kFrame);
}

bool Finite(const SVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckTraffic(fuzz::Sim& sim, const char* when) {
  if (std::getenv("MERU_PEER_SHOW"))
    std::fprintf(stderr, "%s: %zu traffic, %d slots\n", when, sim.host().world.Traffic().size(),
                 g_p2pState.playerList->Count());
  for (const auto& t : sim.host().world.Traffic()) {
    const SPosition& p = t.position;
    bool onEarth = std::isfinite(p.lat) && std::isfinite(p.lon) && std::isfinite(p.alt) &&
                   std::fabs(p.lat) <= 90.5 * 3600 && std::fabs(p.lon) <= 360.0 * 3600 &&
                   std::fabs(p.alt) <= 1e6;
    fuzz::Require(onEarth, std::string(when) + ": traffic '" + t.name +
                               "' off the earth: " + std::to_string(p.lat) + " " +
                               std::to_string(p.lon) + " " + std::to_string(p.alt));
    fuzz::Require(
        Finite(t.orientation) && Finite(t.motion) && Finite(t.velocity) && std::isfinite(t.speed),
        std::string(when) + ": traffic '" + t.name + "' with a non-finite attitude or motion");
  }
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  std::vector<uint8_t> Take(size_t n) {
    n = std::min(n, size - at);
    std::vector<uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }
  uint8_t Byte() { return More() ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  p2ptest::InstallFakes();
  fuzz::Sim& sim = fuzz::Sim::Get();
  sim.OpenMainWindow();
  fuzz::Require(g_p2pState.peer && g_p2pState.session && g_p2pState.playerList,
                "MERU's objects made with the main window");
  // Joined: the plug-in's frames now look after the peers.
  DPNMSG_CONNECT_COMPLETE done{};
  done.dwSize = sizeof done;
  done.hResultCode = S_OK;
  DPlayMessageHandler(nullptr, DPN_MSGID_CONNECT_COMPLETE, &done);
  sim.Frames(1);  // the host thread takes the connection on at its next idle call
  fuzz::Require(g_p2pState.session->active != 0, "the session active after CONNECT_COMPLETE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  Input in{data, size};
  s_now = kStartTick;
  p2ptest::SetPlayer(kPeer, u"FUZZ01", in.Take(in.Byte() % 64));
  DPNMSG_CREATE_PLAYER create{sizeof create, kPeer, nullptr};
  DPlayMessageHandler(nullptr, DPN_MSGID_CREATE_PLAYER, &create);
  Frame(sim);
  CheckTraffic(sim, "after the player info");
  for (int step = 0; step < 32 && in.More(); ++step) {
    uint8_t tag = in.Byte();
    std::vector<uint8_t> bytes = in.Take(in.Byte() % 97);
    if (tag & 1) {
      p2ptest::SetPlayer(kPeer, u"FUZZ01", bytes);
      DPNMSG_PEER_INFO info{sizeof info, kPeer, create.pvPlayerContext};
      DPlayMessageHandler(nullptr, DPN_MSGID_PEER_INFO, &info);
    } else {
      DPNMSG_RECEIVE m{};
      m.dwSize = sizeof m;
      m.dpnidSender = kPeer;
      m.pvPlayerContext = create.pvPlayerContext;
      m.pReceiveData = bytes.empty() ? nullptr : bytes.data();  // only what was received
      m.dwReceiveDataSize = DWORD(bytes.size());
      DPlayMessageHandler(nullptr, DPN_MSGID_RECEIVE, &m);
    }
    Frame(sim);
    CheckTraffic(sim, (tag & 1) ? "after new peer data" : "after a position message");
  }
  DPNMSG_DESTROY_PLAYER gone{sizeof gone, kPeer, create.pvPlayerContext,
                             DPNDESTROYPLAYERREASON_NORMAL};
  DPlayMessageHandler(nullptr, DPN_MSGID_DESTROY_PLAYER, &gone);
  Frame(sim, 2);
  fuzz::Require(g_p2pState.playerList->Count() == 0, "the peer's slot outlives DESTROY_PLAYER");
  fuzz::Require(sim.host().world.Traffic().empty(), "the peer's aircraft outlives the peer");
  // The host keeps every event since start (some 15 an input here): without
  // this the process grows by about 2 KB an input.
  sim.host().output.Clear();
  return 0;
}
