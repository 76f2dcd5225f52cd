// The aircraft type exchange on both kinds of server: one that relays "#CV"
// and one that refuses it with "$ER" 4 and relays "#SB" instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "net/Identity.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "traffic/PilotList.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kPilots = 50;
const char* const kTypes[] = {"B738", "A320", "B744", "C182", "A319"};
const char* const kSwitched =
    "This server refuses '#CV' aircraft type requests: asking the other pilots for their type "
    "with '#SB'";

std::string Pilot(int i) {
  char callsign[8];
  std::snprintf(callsign, sizeof callsign, "P%02d", i);
  return callsign;
}
const char* TypeOf(const std::string& pilot) { return kTypes[std::stoi(pilot.substr(1)) % 5]; }

class TypeExchangeTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    OpenAndChooseAircraft("B738");
  }
  // The scripted server plays every other pilot: "PIR" requests are
  // answered with the pilot's type in the prefix asked; a refusing server
  // answers "#CV" with the reference server's syntax error.
  void Serve(bool refusesClassic) {
    server().OnLine([this, refusesClassic](int, const std::string& line) -> Lines {
      std::string prefix = line.substr(0, 3);
      if (prefix != "#CV" && prefix != "#SB") return {};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        typeLines_.push_back(line);
      }
      if (prefix == "#CV" && refusesClassic) return {"$ERserver:ME:004::Syntax error"};
      size_t to = line.find(':') + 1, kind = line.find(':', to);
      std::string pilot = line.substr(to, kind - to);
      if (line.substr(kind + 1) != "PIR") return {};
      return {prefix + pilot + ":ME:PI:X:0:1:~" + TypeOf(pilot)};
    });
  }
  std::string ModelOf(const std::string& callsign) {
    for (auto& t : host().world.Traffic())
      if (t.name == callsign) return t.model;
    return "(none)";
  }
  bool AllOnTheirModels() {
    for (int i = 1; i <= kPilots; ++i)
      if (ModelOf(Pilot(i)) != std::string("cvmd/") + TypeOf(Pilot(i)) + ".cvx") return false;
    return true;
  }
  // The history lines the type exchange wrote.
  Lines TypeHistory() const { return TypeLines(History()); }
  Lines TypeLog() const { return TypeLines(flyhost::Host::Get().log.Lines()); }
  static Lines TypeLines(const Lines& all) {
    Lines lines;
    for (const std::string& line : all)
      if (line.find("#CV") != std::string::npos || line.find("#SB") != std::string::npos ||
          line.find("type") != std::string::npos)
        lines.push_back(line);
    return lines;
  }
  int Sent(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : typeLines_) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  std::mutex mutex_;
  Lines typeLines_;
};

struct Server {
  const char* name;
  bool refusesClassic;
  Lines history;
  int classicRequests;  // -1: as many as went out before the refusal came back
  int relayedRequests;
};

class FiftyPilots : public TypeExchangeTest, public ::testing::WithParamInterface<Server> {};

TEST_P(FiftyPilots, EndOnTheirModelsInALineAtMost) {
  const Server& s = GetParam();
  Serve(s.refusesClassic);
  ConnectAs("ME");
  g_pluginState.trafficDistanceLimit = 20000;  // wherever the own aircraft is
  std::string burst;
  for (int i = 1; i <= kPilots; ++i)
    burst += "@N:" + Pilot(i) + ":1200:1:50.03:8.57:3500:120:1024:0\r\n";
  server().Send(burst);
  EXPECT_TRUE(RunUntil([&] { return AllOnTheirModels(); }, 10000));
  // Late refusals have come in too: a first ping's answer follows every
  // request sent so far, so the server has answered them all; a second
  // ping follows those answers, and its answer any request they caused.
  for (const char* ping : {"1", "2"}) {
    server().SendLine(std::string("$PISERVER:ME:") + ping);
    ASSERT_TRUE(RunUntil(
        [&] { return server().WaitForLine(std::string("$POME:SERVER:") + ping, 0); }, 5000));
  }
  EXPECT_EQ(kPilots, g_pilotList.Count());
  EXPECT_EQ(s.history, TypeLog());
  EXPECT_EQ(Lines{}, TypeHistory()) << "no protocol talk for the pilot";
  if (s.classicRequests >= 0)
    EXPECT_EQ(s.classicRequests, Sent("#CVME:"));
  else
    EXPECT_GE(Sent("#CVME:"), 1) << "the first requests go out in \"#CV\"";
  EXPECT_EQ(s.relayedRequests, Sent("#SBME:"));

  // Another line refused is shown as before; a new connection asks with
  // "#CV" again.
  server().SendLine("$PISERVER:ME:3");
  ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("$POME:SERVER:3", 0); }, 5000));
  server().SendLine("$ERserver:ME:004::Syntax error");
  EXPECT_TRUE(RunUntil([&] { return LastHistoryLine() == "$POME:SERVER:3"; }, 5000));
  Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  server().OnLine(nullptr);
  size_t from = server().LineCount();
  ConnectAs("ME");
  ASSERT_TRUE(server().WaitForLine("#AP", 5000, nullptr, from));
  server().SendLine("@N:NEW1:1200:1:50.03:8.57:3500:120:1024:0", 1);
  EXPECT_TRUE(RunUntil([&] { return server().WaitForLine("#CVME:NEW1:PIR", 0); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FiftyPilots,
    ::testing::Values(Server{"RelaysClassic", false, {}, kPilots, 0},
                      Server{"RefusesClassic", true, {kSwitched}, -1, kPilots}),
    [](const ::testing::TestParamInfo<Server>& server) { return std::string(server.param.name); });

// A slow server refuses the "#CV" request only after the client's next line
// has gone out: the refusal is still the request's, so the connection
// switches and the pilot is asked again in "#SB", and the line sent last is
// not shown as refused.
TEST_F(TypeExchangeTest, ARefusalThatComesAfterTheNextLineStillSwitches) {
  std::atomic<bool> refusalDue{false};
  server().OnLine([&](int, const std::string& line) -> Lines {
    if (line.rfind("#CV", 0) == 0) {
      refusalDue = true;
      return {};
    }
    if (line.rfind("#SBME:P01:PIR", 0) == 0) return {"#SBP01:ME:PI:X:0:1:~A320"};
    if (refusalDue.exchange(false)) return {"$ERserver:ME:004::Syntax error"};
    return {};
  });
  ConnectAs("ME");
  g_pluginState.trafficDistanceLimit = 20000;
  server().SendLine("@N:P01:1200:1:50.03:8.57:3500:120:1024:0");
  ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("#CVME:P01:PIR", 0); }, 5000));
  server().SendLine("$PISERVER:ME:1");  // its answer is the client's next line
  EXPECT_TRUE(RunUntil([&] { return ModelOf("P01") == "cvmd/A320.cvx"; }, 5000));
  EXPECT_EQ(Lines{kSwitched}, TypeLog());
  EXPECT_EQ(Lines{}, TypeHistory());
  for (const std::string& line : History()) EXPECT_NE("$POME:SERVER:1", line);
}

// Asked in "#SB", the answer goes in "#SB"; an "#SB" type answer swaps the
// model like a "#CV" one.
TEST_F(TypeExchangeTest, RelayedPrefixIsHandledLikeTheClassicOne) {
  ConnectAs("ME");
  g_pluginState.trafficDistanceLimit = 20000;
  size_t from = server().LineCount();
  server().SendLine("#SBDEF456:ME:PIR");
  std::string answer;
  ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("#SB", 0, &answer, from); }, 5000));
  EXPECT_EQ("#SBME:DEF456:PI:X:0:1:~B738", answer);
  server().SendLine("#SBDEF456:ME:VIR");
  ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("#SBME:DEF456:VI:31", 0); }, 5000));

  server().SendLine("@N:DEF456:1200:1:50.03:8.57:3500:120:1024:0");
  ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("#CVME:DEF456:PIR", 0); }, 5000));
  server().SendLine("#SBDEF456:ME:PI:X:0:1:~A320");
  EXPECT_TRUE(RunUntil([&] { return ModelOf("DEF456") == "cvmd/A320.cvx"; }, 5000));
}

}  // namespace
