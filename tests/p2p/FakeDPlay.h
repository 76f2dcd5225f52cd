// The plug-in over the scripted DirectPlay objects.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/p2p/FakeObjects.h"
#include "tests/support/PluginFixture.h"

namespace p2ptest {

// The plug-in with the main window open (callsign ABC123) over the fakes.
class P2PFixture : public corvatest::PluginFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The main window and the peer objects, with the settings as they stand.
  void OpenMain();
  // Handler messages as DirectPlay would give them.
  void* CreatePlayer(DPNID id, const std::u16string& name, const std::vector<uint8_t>& data = {},
                     DWORD flags = 0);
  HRESULT Receive(void* context, const std::vector<uint8_t>& bytes);
  HRESULT Handle(DWORD type, void* message);
  // A search answer from 127.0.0.20:7463 listing session instance under name.
  void SearchAnswer(const GUID& instance, WCHAR* name);
  // A 48-byte block naming model at a position.
  static std::vector<uint8_t> PeerData(const char* model, SPosition at);
  static std::vector<uint8_t> PositionMsg(uint32_t senderTime, SPosition at);
  // History lines after line 0.
  std::vector<std::string> Lines() const;
  bool Shown(const std::string& line) const;
};

}  // namespace p2ptest
