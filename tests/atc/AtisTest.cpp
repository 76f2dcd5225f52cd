// ATIS replies as controller clients send them: "$CR" lines of the kind
// "ATIS" shown as one block, the "V" room moving the voice program, and
// what a hostile or broken sender cannot do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/Atis.h"
#include "tests/support/Limits.h"
#include "tests/support/NetFixture.h"
#include "tests/support/VoicePrograms.h"

namespace {

using Lines = std::vector<std::string>;
constexpr uint32_t kMain = FourCC("cvMN");

class AtisTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    host().media.SetLibraryDir(CORVA_LIBRARY_DIR);  // the TSRemote library
    programs_ = std::make_unique<corvatest::VoicePrograms>(root() + "/voice");
    // A controller client answers the ATIS request with its block.
    server().OnLine([this](int, const std::string& line) -> Lines {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [controller, block] : blocks_)
        if (line == "$CQME:" + controller + ":ATIS") return block;
      return {};
    });
    ConnectAs("ME");
    server().SendLine("%EDDF_TWR:19900:4:50:3");
    ASSERT_TRUE(RunUntil([] { return g_atcList.FindATC("EDDF_TWR") != nullptr; }, 5000));
  }
  void Answer(const std::string& controller, const Lines& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_[controller] = block;
  }
  // The server's lines, all handled.
  void Send(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    server().Send(bytes);
    ASSERT_TRUE(ReadIncoming(int(lines.size()), 5000));
    ASSERT_TRUE(RunUntil([&] { return IncomingTexts().empty(); }, 5000));
  }

  std::unique_ptr<corvatest::VoicePrograms> programs_;
  std::mutex mutex_;
  std::map<std::string, Lines> blocks_;
};

}  // namespace

TEST_F(AtisTest, TunedControllersBlockShowsOnceAndMovesTheVoiceProgram) {
  programs_->ConfigureTeamSpeak(0);
  const Lines block = {
      "$CREDDF_TWR:ME:ATIS:V:voice.ts.example.net/eddf_twr",
      "$CReddf_twr:ME:ATIS:T:Frankfurt Tower, information D",
      "$CREDDF_TWR:ME:ATIS:T:RWY 25C, QNH 1013, wind 250/10: expect ILS",
      "$CREDDF_TWR:ME:ATIS:T:",
      "$CREDDF_TWR:ME:ATIS:Z:2200z",
      "$CREDDF_TWR:ME:ATIS:E:3",
  };
  Answer("EDDF_TWR", block);
  size_t mark = History().size();
  SetCom1(119.9f);  // dialled: tunes and asks
  ASSERT_TRUE(RunUntil([&] { return HistoryCount("Expected logoff: 2200z") == 1; }, 5000));
  const Lines shown = NewHistory(mark);
  const Lines expected = {"ATIS of EDDF_TWR", "Frankfurt Tower, information D",
                          "RWY 25C, QNH 1013, wind 250/10: expect ILS", "",
                          "Expected logoff: 2200z"};
  auto at = std::search(shown.begin(), shown.end(), expected.begin(), expected.end());
  EXPECT_NE(shown.end(), at) << "one block, in order";
  EXPECT_EQ(1, HistoryCount("----> switched TeamSpeak to EDDF_TWR"));
  EXPECT_NE(
      std::string::npos,
      programs_->TeamSpeakInput().find(
          "teamspeak://VOICE.TS.EXAMPLE.NET?nickname=ME?loginname=?password=?channel=EDDF_TWR"))
      << programs_->TeamSpeakInput();

  // The same block again, unasked: nothing is shown twice, nothing switched.
  Send(block);
  EXPECT_EQ(1, HistoryCount("ATIS of EDDF_TWR"));
  EXPECT_EQ(1, programs_->TeamSpeakRuns());
  // A private reply after the ATIS block switches nothing more either.
  Send({"#TMEDDF_TWR:ME:voice.ts.example.net/other"});
  EXPECT_EQ(1, programs_->TeamSpeakRuns());
}

// Eight controllers are awaited at once: asking a ninth lets the oldest go,
// whose block is then not shown.
TEST_F(AtisTest, TheNinthRequestLetsTheOldestAwaitedControllerGo) {
  const int awaited = corvatest::kAtisAwaited;
  auto block = [](int n) {
    const std::string c = "$CRC" + std::to_string(n) + "_TWR:ME:ATIS:";
    return Lines{c + "T:info " + std::to_string(n), c + "E:1"};
  };
  for (int n = 1; n <= awaited; ++n) Enter(".atis C" + std::to_string(n) + "_TWR");
  size_t mark = History().size();
  Send(block(1));
  EXPECT_EQ((Lines{"ATIS of C1_TWR", "info 1"}), NewHistory(mark)) << "the eighth kept the first";
  // C2 to C8 wait; C9 makes eight again, C10 lets C2 go.
  Enter(".atis C" + std::to_string(awaited + 1) + "_TWR");
  Enter(".atis C" + std::to_string(awaited + 2) + "_TWR");
  mark = History().size();
  Send(block(2));
  EXPECT_EQ(Lines{}, NewHistory(mark)) << "C2 was let go";
  Send(block(3));
  EXPECT_EQ((Lines{"ATIS of C3_TWR", "info 3"}), NewHistory(mark));
}

TEST_F(AtisTest, UnaskedEndlessAndFloodingRepliesAreBounded) {
  Enter(".atis EDDF_APP");
  Enter(".atis EDDF_GND");
  Lines flood;
  for (int i = 1; i <= 1000; ++i)
    flood.push_back("$CREDDF_APP:ME:ATIS:T:line " + std::to_string(i));
  flood.push_back("$CREDDF_APP:ME:ATIS:E:1000");

  struct Case {
    const char* what;
    Lines sent;
    Lines shown;
  } cases[] = {
      {"not asked", {"$CRLOWW_TWR:ME:ATIS:T:hello", "$CRLOWW_TWR:ME:ATIS:E:1"}, {}},
      {"for another pilot", {"$CREDDF_APP:OTHER:ATIS:T:x", "$CREDDF_APP:OTHER:ATIS:E:1"}, {}},
      {"other kinds", {"$CREDDF_APP:ME:C?:119.900", "$CREDDF_APP:ME:RN:name:EDDF:1"}, {}},
      {"short lines",
       {"$CREDDF_APP:ME:ATIS", "$CREDDF_APP:ME", "$CR"},
       Lines(3, "*****> handleCR - Corvalink: Exception caught. Notify author.")},
      {"unasked voice room", {"$CRLOWW_TWR:ME:ATIS:V:rw.example.net/x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t mark = History().size();
    Send(c.sent);
    EXPECT_EQ(c.shown, NewHistory(mark));
  }

  // 1000 lines: the first 30, then how many more there were.
  const size_t kept = corvatest::kAtisLinesShown;
  size_t mark = History().size();
  Send(flood);
  Lines shown = NewHistory(mark);
  ASSERT_EQ(kept + 2, shown.size());
  EXPECT_EQ("ATIS of EDDF_APP", shown.front());
  EXPECT_EQ("line 1", shown[1]);
  EXPECT_EQ("line " + std::to_string(kept), shown[kept]);
  EXPECT_EQ("(" + std::to_string(1000 - kept) + " more ATIS lines not shown)", shown.back());

  // A block that never ends shows after two quiet upkeep steps, once.
  mark = History().size();
  Send({"$CREDDF_GND:ME:ATIS:T:taxi via N", "$CREDDF_GND:ME:ATIS:Z:1900z"});
  Idle(5.5f);  // the own report's upkeep: the block had a line since the last
  EXPECT_EQ(Lines{}, NewHistory(mark));
  Idle(5.5f);
  EXPECT_EQ((Lines{"ATIS of EDDF_GND (incomplete)", "taxi via N", "Expected logoff: 1900z"}),
            NewHistory(mark));
  mark = History().size();
  Send({"$CREDDF_GND:ME:ATIS:T:late", "$CREDDF_GND:ME:ATIS:E:2"});
  Send(flood);
  EXPECT_EQ(Lines{}, NewHistory(mark)) << "each block once per request";
}
