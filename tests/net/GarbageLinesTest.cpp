// Broken and hostile lines of every kind are dropped or handled, never a
// crash, and the client goes on working afterwards.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"

namespace {

const std::vector<std::string> kSeeds = {
    "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0",
    "%EDDF_TWR:19900:4:50:3:50.03:8.57:0",
    "#TMEDDF_TWR:ME:hello there",
    "#TMEDDF_TWR:@22800&@2150:on frequency",
    "#DAEDDF_TWR",
    "#CVABC123:ME:PI:X:0:1:~B738",
    "#CVABC123:*:PIR",
    "#WDSERVER:ME:12000:0:270:25:10:0",
    "$ERserver:ME:4:",
    "$PIABC123:ME:1:2:3",
    "$POABC123:ME:10:20:30",
    "$CQSERVER:*:INF",
    "$CQSERVER:ME:C?",
    "$ARserver:ME:METAR:EDDF 171250Z 27010KT",
    "$!!SERVER:OTHER:bye",
};

// Up to 20 digits, either sign; made without signed overflow.
std::string HugeNumber(std::mt19937& random) {
  uint64_t magnitude = uint64_t(random()) * uint64_t(random());
  return (random() % 2 ? "-" : "") + std::to_string(magnitude);
}

std::string Mutate(std::string line, std::mt19937& random) {
  const char kPieces[][8] = {":", "::", "&", "@", "~", "..", "/", "%s%n", "-1", "1e999"};
  int edits = 1 + int(random() % 4);
  for (int e = 0; e < edits; ++e) {
    size_t at = line.empty() ? 0 : random() % (line.size() + 1);
    switch (random() % 5) {
      case 0: line.resize(at); break;                                        // cut short
      case 1: line.insert(at, kPieces[random() % 10]); break;                // odd tokens
      case 2: line.insert(at, std::string(1 + random() % 300, 'x')); break;  // overlong field
      case 3:
        if (at < line.size()) line[at] = char(1 + random() % 255);
        break;  // any byte
      case 4: line.insert(at, HugeNumber(random)); break;
    }
  }
  return line.substr(0, 1023);
}

class GarbageLinesTest : public corvatest::NetFixture {};

}  // namespace

TEST_F(GarbageLinesTest, NoLineBreaksTheClient) {
  ConnectAs("ME");
  Event(FourCC("cvMN"), FourCC("mp__"), FourCC("slct"), FourCC("mp40"));
  std::mt19937 random(20261218);
  for (int i = 0; i < 6000; ++i) {
    const std::string& seed = kSeeds[size_t(i) % kSeeds.size()];
    std::string line = Mutate(seed, random);
    // "$!!" lines addressed to us would disconnect; keep the connection.
    if (line.rfind("$!!", 0) == 0) continue;
    Deliver(line.c_str());
    ASSERT_TRUE(g_pSocket != nullptr) << "disconnected by: " << line;
  }
  Deliver("$ERserver:ME:1");
  EXPECT_EQ("Error: Callsign in use", LastHistoryLine());
  EXPECT_EQ(201u, History().size()) << "the history keeps its cap";
}
