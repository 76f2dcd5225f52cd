// Received lines: the input is the byte stream a server sends. The reader's
// line cutter makes the lines, each goes onto the incoming queue as the
// reader puts it there, and idle frames hand them to their handlers. Between
// inputs the pilot and controller lists are reset; no traffic object and no
// controller but UNICOM may outlive the reset.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "fuzz/support/Loopback.h"
#include "fuzz/support/Sim.h"
#include "net/Connection.h"
#include "net/LineCutter.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"

namespace {

fuzz::ServerSession* s_session = nullptr;

void ConnectToSink() {
  s_session->Connect();
  // Traffic near the own aircraft is shown, not dropped as too far.
  fuzz::Sim::Get().Run("select cvMN mp__ mp00");
}

int QueuedLines() {
  platform::Lock lock(g_csIncoming);
  return g_pSocket ? g_pSocket->Incoming().Count() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get();
  s_session = new fuzz::ServerSession();
  ConnectToSink();
  // Disconnected before the exit's leak check (this handler runs before the
  // sanitizer's own): this clang's runtime keeps a detached thread's slot
  // with its kernel thread id after it ended, and once the ids wrap (three
  // threads a reconnect) a live reader or sender may get that id. Its stack
  // is then not scanned and the round's strings on it read as leaked.
  std::atexit([] {
    if (ConnectionExists()) fuzz::Sim::Get().Run("choose cvMN cnmn disc");
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  if (!IsConnected()) ConnectToSink();

  // A fresh stream each time; a last line without its end is dropped, as at
  // the end of a stream.
  CLineCutter cutter;
  std::vector<std::string> lines;
  cutter.Feed(reinterpret_cast<const char*>(data), size, lines);
  for (const std::string& line : lines) {
    platform::Lock lock(g_csIncoming);
    g_pSocket->Incoming().Push(CPacket::FromLine(line.c_str()));
  }
  // Every queued line reaches its handler; a few frames more let the
  // timers run over what the lines left.
  for (int frames = 0; QueuedLines() > 0 && g_pSocket; ++frames) {
    fuzz::Require(frames < CPacketQueue::kCapacity * 2, "the incoming queue does not drain");
    sim.Frames(1);
  }
  sim.Frames(3, 0.5f);

  g_pilotList.Clear(true);
  ClearATCs();
  auto traffic = sim.host().world.Traffic();
  fuzz::Require(traffic.empty(), std::to_string(traffic.size()) +
                                     " traffic objects outlive the reset, first: " +
                                     (traffic.empty() ? "" : traffic[0].name));
  fuzz::Require(g_pilotList.Count() == 0, "pilot records outlive the reset");
  for (int i = 0; i < g_atcList.Count(); ++i)
    fuzz::Require(std::strcmp(g_atcList.At(i)->callsign, "UNICOM_CTR") == 0,
                  std::string("controller outlives the reset: ") + g_atcList.At(i)->callsign);
  sim.host().output.Clear();
  return 0;
}
