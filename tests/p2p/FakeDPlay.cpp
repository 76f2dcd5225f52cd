/*
 * Feeds hand-built DirectPlay messages straight into the plug-in's message handler and reads the
 * outcome from its history. SetUp installs the fakes and stores the callsign before a test opens
 * the main window. The message helpers all go through Handle, and the context that CreatePlayer
 * returns identifies that player in a later Receive.
 */
#include "tests/p2p/FakeDPlay.h"

#include <cstring>

#include "p2p/DPlaySession.h"
#include "p2p/P2PState.h"
#include "dplay/Address.h"
#include "platform/Time.h"

namespace p2ptest {

void P2PFixture::SetUp() {
  PluginFixture::SetUp();
  InstallFakes();
  host().settings.WriteString("Corvalink", "Callsign", "ABC123");
}

void P2PFixture::TearDown() {
  PluginFixture::TearDown();
  // Cleared after the base teardown, so a tick source set by one test does not reach the next.
  platform::SetTickSource(nullptr);
}

void P2PFixture::OpenMain() { ChoosePluginMenu(); }

HRESULT P2PFixture::Handle(DWORD type, void* message) {
  return DPlayMessageHandler(nullptr, type, message);
}

void P2PFixture::SearchAnswer(const GUID& instance, WCHAR* name) {
  DPN_APPLICATION_DESC desc{};
  desc.guidInstance = instance;
  desc.guidApplication = kMeruApplication;
  desc.pwszSessionName = name;
  IDirectPlay8Address* sender = dplay::MakeAddress("127.0.0.20", 7463);
  DPNMSG_ENUM_HOSTS_RESPONSE m{};
  m.pAddressSender = sender;
  m.pApplicationDescription = &desc;
  Handle(DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
  // The handler has returned by now, so this reference can go; the description it was given lives
  // only on this stack.
  sender->Release();
}

void* P2PFixture::CreatePlayer(DPNID id, const std::u16string& name,
                               const std::vector<uint8_t>& data, DWORD flags) {
  // The player's data is registered first, so that the handler can query it while it handles the
  // message.
  SetPlayer(id, name, data, flags);
  DPNMSG_CREATE_PLAYER m{sizeof m, id, nullptr};
  Handle(DPN_MSGID_CREATE_PLAYER, &m);
  return m.pvPlayerContext;
}

HRESULT P2PFixture::Receive(void* context, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;  // the handler may read only what was received
  DPNMSG_RECEIVE m{};
  m.dwSize = sizeof m;
  m.pvPlayerContext = context;
  m.pReceiveData = copy.empty() ? nullptr : copy.data();
  m.dwReceiveDataSize = DWORD(copy.size());
  return Handle(DPN_MSGID_RECEIVE, &m);
}

std::vector<uint8_t> P2PFixture::PeerData(const char* model, SPosition at) {
  std::vector<uint8_t> d(48, 0);
  // At most 23 characters are copied into the zeroed buffer, so byte 23 stays the terminator and
  // the position can start at 24.
  std::strncpy(reinterpret_cast<char*>(d.data()), model, 23);
  std::memcpy(d.data() + 24, &at, sizeof at);
  return d;
}

std::vector<uint8_t> P2PFixture::PositionMsg(uint32_t senderTime, SPosition at) {
  std::vector<uint8_t> d(80, 0);
  std::memcpy(d.data(), &senderTime, 4);
  std::memcpy(d.data() + 56, &at, sizeof at);
  return d;
}

std::vector<std::string> P2PFixture::Lines() const {
  std::vector<std::string> h = History();
  // The first history line is left out; the check is needed because erasing from an empty vector
  // is undefined.
  if (!h.empty()) h.erase(h.begin());
  return h;
}

bool P2PFixture::Shown(const std::string& line) const {
  for (const auto& l : History())
    if (l == line) return true;
  return false;
}

}  // namespace p2ptest
