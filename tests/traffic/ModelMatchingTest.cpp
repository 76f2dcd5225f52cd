// The "#CV" type exchange, model choice by type and engine class, the peer
// model table rule, and names from other computers that must stay inside
// the model folder.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "atc/Radio.h"
#include "net/Identity.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "traffic/ModelMatching.h"
#include "traffic/ModelTable.h"
#include "traffic/PilotList.h"

namespace {

constexpr uint32_t kMain = FourCC("cvMN");
constexpr const char* kReport = "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0";

// Every model file name the plug-in asks the host for.
std::vector<std::string> s_asked;
// The host's own function, saved by SetUp so that RecordingCreate can pass calls on and TearDown
// can put it back.
hostfn::CreateObject s_realCreate = nullptr;
// Takes the place of the host's create function. It notes the name before it is known whether the
// model can be made, so failed tries are recorded as well, in the order of asking.
HostObject* RecordingCreate(int32_t ref, const char* file) {
  s_asked.push_back(file ? file : "(null)");
  return s_realCreate(ref, file);
}

class ModelMatchingTest : public corvatest::NetFixture {
 protected:
  // The own aircraft is put at 48.5 by 2.25 degrees, held in seconds of arc (48.5 * 3600 =
  // 174600). That is where kReport places ABC123, so the pilot falls within the limit of 40. The
  // host table is changed last, so s_asked starts with what the test itself causes.
  void SetUp() override {
    NetFixture::SetUp();
    OpenAndChooseAircraft("B738");
    ConnectAs("ME");
    g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
    g_pluginState.trafficDistanceLimit = 40;
    s_asked.clear();
    s_realCreate = reinterpret_cast<hostfn::CreateObject>(g_hostTable.slot[kSlotCreateObject]);
    g_hostTable.slot[kSlotCreateObject] = reinterpret_cast<void*>(&RecordingCreate);
  }
  void TearDown() override {
    // The real function goes back before the base class takes its part down, so nothing after this
    // test records into s_asked through the slot.
    g_hostTable.slot[kSlotCreateObject] = reinterpret_cast<void*>(s_realCreate);
    NetFixture::TearDown();
  }

  // The traffic object of a callsign: model file and label.
  std::pair<std::string, std::string> Shown(const std::string& name) {
    for (auto& t : host().world.Traffic())
      if (t.name == name) return {t.model, t.label};
    return {"(none)", "(none)"};
  }
  std::string LastNotice() {
    auto notices = Outputs(flyhost::OutputEvent::Kind::Notice);
    return notices.empty() ? std::string() : notices.back();
  }
  // What the server gets next from us, starting at record index from.
  std::string NextSent(const std::string& prefix, size_t from) {
    std::string line;
    EXPECT_TRUE(server().WaitForLine(prefix, 5000, &line, from)) << "nothing starting " << prefix;
    return line;
  }
  void SetLowResolution(bool on) { host().windows.SetCheck(kMain, FourCC("lAIr"), on ? 1 : 0); }
};

}  // namespace

TEST_F(ModelMatchingTest, TypeRequestsGetTheOwnTypeAndEngineDigit) {
  struct Case {
    const char* csl;
    const char* engine;
    const char* answer;
  } cases[] = {
      {"B738", "J", "#CVME:ABC123:PI:X:0:1:~B738"}, {"B738", "P", "#CVME:ABC123:PI:X:0:0:~B738"},
      {"C208", "T", "#CVME:ABC123:PI:X:0:3:~C208"}, {"XX", "Q", "#CVME:ABC123:PI:X:0:1:~XX"},
      {"", "J", "#CVME:ABC123:PI:X:0:1:C172"},  // no type chosen
      {"", "", "#CVME:ABC123:PI:X:0:1:C172"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CopyField(g_modelTable.csl, c.csl);
    CopyField(g_modelTable.engine, c.engine);
    size_t from = server().LineCount();
    Deliver("#CVABC123:ME:PIR");
    EXPECT_EQ(c.answer, NextSent("#CV", from));
  }
  EXPECT_STREQ("1", (CopyField(g_modelTable.engine, "J"), EngineDigit()));
}

TEST_F(ModelMatchingTest, OnlyRequestsForUsAreAnswered) {
  size_t from = server().LineCount();
  Deliver("#CVABC123:OTHER:PIR");
  Deliver("#CVABC123:me:PIR");  // the callsign is compared exactly
  Deliver("#CVABC123:*:PIR");
  EXPECT_EQ("#CVME:ABC123:PI:X:0:1:~B738", NextSent("#CV", from));
  Deliver("#CVDEF456:*P:VIR");
  Deliver("#CVDEF456:ME:VI:31");  // an answer needs no answer
  Deliver("#CVDEF456:ME:XYZ");
  Deliver("$PIABC123:ME:1");  // a marker answered in order behind anything queued
  ASSERT_TRUE(server().WaitForLine("$PO", 5000, nullptr, from));
  std::vector<std::string> sent;
  // Six #CV lines went in and just two may have been answered. The $PO has arrived by now, so an
  // unwanted answer cannot be missed for being late.
  for (auto& line : server().Lines())
    if (line.rfind("#CV", 0) == 0) sent.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"#CVME:ABC123:PI:X:0:1:~B738", "#CVME:DEF456:VI:31"}), sent);
}

TEST_F(ModelMatchingTest, AnnouncedTypeSwapsInItsModel) {
  Deliver(kReport);
  ASSERT_EQ("cvmd/C172.cvx", Shown("ABC123").first);
  // The file name takes four characters of the type without its "~", so ~B7378 becomes B737.cvx,
  // while the label keeps the whole text as sent.
  Deliver("#CVABC123:ME:PI:X:0:1:~B7378");
  EXPECT_EQ("cvmd\\B737.cvx", s_asked.back());
  EXPECT_EQ(std::make_pair(std::string("cvmd/B737.cvx"), std::string("ABC123 - ~B7378")),
            Shown("ABC123"));
  EXPECT_EQ(1u, host().world.Traffic().size()) << "the C172 is gone";
  EXPECT_EQ("Changed ABC123 to type: B737", LastNotice());
  // It appears where the pilot is, not at the origin until the next report.
  EXPECT_NEAR(174600, host().world.Traffic().at(0).position.lat, 1e-6);
  EXPECT_NEAR(8100, host().world.Traffic().at(0).position.lon, 1e-6);
  EXPECT_NEAR(M_PI / 2, host().world.Traffic().at(0).orientation.y, 1e-6);

  // The next report moves the new aircraft.
  Deliver("@N:ABC123:1200:1:48.60000:2.25000:3500:120:1024:0");
  EXPECT_NEAR(48.6 * 3600, host().world.Traffic().at(0).position.lat, 1e-6);

  // A type without file and engine class 2: the glider default, not exact.
  size_t notices = Outputs(flyhost::OutputEvent::Kind::Notice).size();
  Deliver("#CVABC123:ME:PI:X:0:2:C17");
  // The type's own file is tried first and the default of engine class 2 after that fails, so the
  // last two names asked for show the order.
  EXPECT_EQ((std::vector<std::string>{"cvmd\\C17.cvx", "cvmd/def_plannor_acft.cvx"}),
            std::vector<std::string>(s_asked.end() - 2, s_asked.end()));
  EXPECT_EQ(std::make_pair(std::string("cvmd/def_plannor_acft.cvx"), std::string("ABC123")),
            Shown("ABC123"));
  EXPECT_EQ("Unknown AI type : C17", LastHistoryLine());
  EXPECT_EQ(notices, Outputs(flyhost::OutputEvent::Kind::Notice).size()) << "no Changed notice";

  // Had C17.cvx existed, the notice ends in "C17.".
  std::ofstream("cvmd/C17.cvx") << "model\n";
  Deliver("#CVABC123:ME:PI:X:0:2:C17");
  // The notice shows four characters of the file name C17.cvx, which for a three-letter type takes
  // in the dot.
  EXPECT_EQ("Changed ABC123 to type: C17.", LastNotice());
  EXPECT_EQ("ABC123 - C17", Shown("ABC123").second);
}

TEST_F(ModelMatchingTest, DefaultsByEngineClassAndLowResolution) {
  Deliver(kReport);
  struct Case {
    bool lowRes;
    const char* line;
    const char* model;  // as the host keeps it
    bool exact;
  } cases[] = {
      {false, "#CVABC123:ME:PI:X:0:0:~ZZZZ", "cvmd/def_piston_acft.cvx", false},
      {false, "#CVABC123:ME:PI:X:0:1:~ZZZZ", "cvmd/def_jet_acft.cvx", false},
      {false, "#CVABC123:ME:PI:X:0:3x:~ZZZZ", "cvmd/def_turbin_acft.cvx", false},
      {true, "#CVABC123:ME:PI:X:0:3:~ZZZZ", "cvmd/_def_turbin_acft.cvx", false},
      {true, "#CVABC123:ME:PI:X:0:1:~B738", "cvmd/_B738.cvx", true},
      {true, "#CVABC123:ME:PI:X:0:1:~B739", "cvmd/B739.cvx", true},  // no low-resolution file
      {false, "#CVABC123:ME:PI:X:0:1:~A320", "cvmd/A320.cvx", true},
      // No default for an unknown class: the aircraft stays.
      {false, "#CVABC123:ME:PI:X:0:7:~ZZZZ", "cvmd/A320.cvx", false},
      {false, "#CVABC123:ME:PI:X:0::~ZZZZ", "cvmd/A320.cvx", false},
  };
  // The rows run in order on one aircraft, and the last two rely on the A320 put there before
  // them: class 7 and an empty class have no default, so that model stays although the type is
  // reported as unknown. In "3x" the first character decides.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetLowResolution(c.lowRes);
    size_t before = History().size();
    Deliver(c.line);
    EXPECT_EQ(c.model, Shown("ABC123").first);
    EXPECT_EQ(1u, host().world.Traffic().size());
    // Here exact means that a file of the type itself was found. Otherwise one history line is
    // added, whether or not a default was put in.
    if (c.exact) {
      EXPECT_EQ(before, History().size());
    } else {
      EXPECT_EQ(before + 1, History().size());
      EXPECT_EQ("Unknown AI type : ~ZZZZ", LastHistoryLine());
    }
  }
}

TEST_F(ModelMatchingTest, TypeAnswersFromUnlistedOrBrokenLines) {
  Deliver("#CVNOBODY:ME:PI:X:0:1:~B738");
  Deliver("#CVNOBODY:ME:PI");  // not listed: not even read further
  EXPECT_TRUE(host().world.Traffic().empty());
  EXPECT_TRUE(s_asked.empty());
  size_t before = History().size();

  Deliver(kReport);
  // Two places catch a line that ends too soon. With only the type missing the inner handler
  // reports it; with everything after the receiver missing it is the handler of the whole #CV
  // line. The aircraft stays in both cases.
  Deliver("#CVABC123:ME:PI:X:0:1");
  EXPECT_EQ("handleMultiplayerType: CorvaLink exception handled.", LastHistoryLine());
  Deliver("#CVABC123:ME");
  EXPECT_EQ("*****> handleCV - Corvalink: Exception caught. Notify author.", LastHistoryLine());
  EXPECT_EQ(before + 2, History().size());
  EXPECT_EQ("cvmd/C172.cvx", Shown("ABC123").first);
}

TEST_F(ModelMatchingTest, HostileTypeTextsNeverLeaveTheModelFolder) {
  Deliver(kReport);
  const char* hostile[] = {"~../x",
                           "~/etc",
                           "..\\a",
                           "a/b",
                           "~\x01"
                           "AB",
                           "~..",
                           "/",
                           "\\\\srv",
                           "~~..~/~"};
  for (const char* type : hostile) {
    SCOPED_TRACE(type);
    std::string line = std::string("#CVABC123:ME:PI:X:0:0:") + type;
    Deliver(line.c_str());
    EXPECT_EQ("cvmd/def_piston_acft.cvx", Shown("ABC123").first) << "the default rules apply";
    std::string shown = type;  // the history shows control characters as placeholders
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = kControlPlaceholder;
    EXPECT_EQ("Unknown AI type : " + shown, LastHistoryLine());
  }
  // A drive prefix cannot come in one field of a line, but is refused as well.
  CPilot* pilot = g_pilotList.Find("ABC123");
  ASSERT_NE(nullptr, pilot);
  EXPECT_FALSE(pilot->ChangeModel("~C:\\", '3'));
  EXPECT_EQ("cvmd/def_turbin_acft.cvx", Shown("ABC123").first);
  // Peers' model names go the same way: the fallback.
  const char* peerNames[] = {"../../etc/passwd", "/etc/x.cvx", "sub\\B738.cvx", "C:B738.cvx", ""};
  for (const char* name : peerNames) {
    SCOPED_TRACE(name);
    CPilot* peer = CreatePeerAircraft("PEER01", name, SPosition{1, 2, 3});
    ASSERT_NE(nullptr, peer);
    ASSERT_TRUE(peer->HasAircraft());
    peer->DestroyAircraft();
    delete peer;
  }
  const std::regex inside(R"(cvmd[\\/]_?[A-Za-z0-9_]+\.cvx)");
  ASSERT_FALSE(s_asked.empty());
  for (const std::string& asked : s_asked) EXPECT_TRUE(std::regex_match(asked, inside)) << asked;
}

TEST_F(ModelMatchingTest, PeerModelsThroughTheTable) {
  // An announced file is looked up in the fourth column and replaced by the row's own type. "Swap"
  // and "Later" both have B737 there, so the earlier row gives B738. The A in the last column
  // makes a row active, which leaves its B752 as announced.
  std::ofstream("CSL_ICAO.csv") << "Same,B738, B738, B738,J,-\n"
                                   "Swap,B738, B738, B737,J,-\n"
                                   "Active,B739, B739, B752,J,A\n"
                                   "Later,A320, A320, B737,J,-\n";
  LoadModelTable();
  ASSERT_EQ(4, g_modelTable.count);
  EXPECT_EQ(1, g_modelTable.rows[0].active);
  EXPECT_EQ(0, g_modelTable.rows[1].active);
  struct Case {
    const char* announced;
    const char* shown;
  } cases[] = {
      {"B737.cvx", "B738.cvx"},                            // the first row with that P2P file wins
      {"B738.cvx", "B738.cvx"}, {"B752.cvx", "B752.cvx"},  // active: kept
      {"ZZZZ.cvx", "ZZZZ.cvx"}, {"b737.cvx", "b737.cvx"},
  };
  for (const Case& c : cases) {
    char name[24] = {};
    // MapPeerModel changes the name in place, so each case needs a fresh writable buffer.
    CopyField(name, c.announced);
    MapPeerModel(name, sizeof name);
    EXPECT_STREQ(c.shown, name) << c.announced;
  }

  CPilot* peer = CreatePeerAircraft("PEER01", "B738.cvx", SPosition{100, 200, 300});
  ASSERT_TRUE(peer && peer->HasAircraft());
  EXPECT_EQ(-1, peer->peerId);
  EXPECT_EQ(0, peer->countdown);
  EXPECT_EQ(std::make_pair(std::string("cvmd/B738.cvx"), std::string("PEER01 ~B738")),
            Shown("PEER01"));
  EXPECT_EQ(300, host().world.Traffic().at(0).position.alt);
  EXPECT_EQ("Added P2P player : PEER01", LastNotice());
  peer->DestroyAircraft();
  delete peer;

  SetLowResolution(true);
  peer = CreatePeerAircraft("PEER02", "ZZZZ.cvx", SPosition{});
  // Low resolution tries the underscore name, then the plain one, and falls back to the
  // low-resolution C172 when neither exists. The label then leaves out the type, since the model
  // does not show it.
  EXPECT_EQ((std::vector<std::string>{"cvmd\\_ZZZZ.cvx", "cvmd\\ZZZZ.cvx", "cvmd/_C172.cvx"}),
            std::vector<std::string>(s_asked.end() - 3, s_asked.end()));
  EXPECT_EQ(std::make_pair(std::string("cvmd/_C172.cvx"), std::string("PEER02")), Shown("PEER02"));
  peer->DestroyAircraft();
  delete peer;
}

TEST_F(ModelMatchingTest, OverlongCallsignIsAskedAsSentAndGetsItsType) {
  const std::string callsign(40, 'L');
  // The wire and the record hold different lengths: the request carries all 40 characters, while
  // the host shows the first 35. The answer, again with 40, must still find the shortened record.
  size_t from = server().LineCount();
  Deliver(("@N:" + callsign + ":1200:1:48.50000:2.25000:3500:120:1024:0").c_str());
  EXPECT_EQ("#CVME:" + callsign + ":PIR", NextSent("#CV", from));
  Deliver(("#CV" + callsign + ":ME:PI:X:0:1:~B738").c_str());
  EXPECT_EQ("cvmd/B738.cvx", Shown(callsign.substr(0, 35)).first);
}

TEST_F(ModelMatchingTest, AdoptedWithoutAircraftTakesTheReportedAttitude) {
  std::remove("cvmd/C172.cvx");  // the first model cannot be made
  Deliver(kReport);
  ASSERT_TRUE(host().world.Traffic().empty());
  Deliver("@N:ABC123:1200:1:48.60000:2.25000:3500:120:1024:0");
  Deliver("#CVABC123:ME:PI:X:0:1:~B738");
  auto traffic = host().world.Traffic();
  ASSERT_EQ(1u, traffic.size());
  EXPECT_NEAR(48.6 * 3600, traffic[0].position.lat, 1e-6);
  EXPECT_NEAR(M_PI / 2, traffic[0].orientation.y, 1e-6) << "heading 90 from the report";
}

TEST_F(ModelMatchingTest, PositionsOutOfAnyRangeDropTheLine) {
  g_pluginState.trafficDistanceLimit = 100000;
  // 1e306 is still a finite double, but in seconds of arc it is 3.6e309, above the largest double
  // of about 1.8e308. The line has to end in the exception and leave no aircraft.
  Deliver("@N:XYZ:1:1:1e306:1e306:0:0:0:0");
  EXPECT_EQ("****> handleAT - Corvalink: Exception caught.", LastHistoryLine());
  EXPECT_TRUE(host().world.Traffic().empty());
}
