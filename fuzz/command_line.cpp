// The main window's command line while connected: each input line is typed
// into the field (any byte but the line feed that ends it) and entered.
// Every line the plug-in queues for the server must stay one line: no line
// break inside it, nothing past the packet's text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/support/Loopback.h"
#include "fuzz/support/Sim.h"
#include "net/Connection.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"

namespace {

constexpr uint32_t kMain = FourCC("cvMN");

fuzz::ServerSession* s_session = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get();
  s_session = new fuzz::ServerSession();
  s_session->Connect();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  if (!IsConnected()) s_session->Connect();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(in, line);) {
    // Held (it is recursive) so that the sender takes nothing before the
    // lines are checked.
    platform::Lock lock(g_csOutgoing);
    sim.host().windows.UserType(kMain, FourCC("text"), line);
    sim.link().WindowEvent(sim.link().Handle(), kMain, FourCC("text"), FourCC("tent"), 0);
    if (!g_pSocket) break;  // the command ended the connection
    CPacketQueue& queue = g_pSocket->Outgoing();
    while (queue.Count() > 0) {
      std::unique_ptr<CPacket> packet(queue.Pop());
      if (!packet) continue;
      const char* text = packet->text;
      size_t length = strnlen(text, sizeof packet->text);
      fuzz::Require(length <= CPacket::kMaxText, "a line past the packet's text");
      fuzz::Require(std::strpbrk(text, "\r\n") == nullptr,
                    std::string("a line break inside a line to the server: ") + text);
    }
  }
  sim.Frames(1);
  sim.host().output.Clear();
  return 0;
}
