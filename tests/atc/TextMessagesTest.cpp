// "#TM" lines: which recipient gives which history line and which sound, and
// the voice switch on the tuned controller's reply to an ATIS request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/Radio.h"
#include "atc/TextMessages.h"
#include "net/Dispatch.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PluginFixture.h"

namespace {

using flyhost::OutputEvent;
using Lines = std::vector<std::string>;

// "#TM" lines are handed to handleTM() as packets built here, or sent through a connected fixture,
// and the resulting history lines and sounds are compared. The outcome depends on two globals: the
// own callsign in g_identity, and the tuned controller's frequency text in g_atcWindow, against
// which "@" addresses are matched. A "%" line therefore comes first where a tuned frequency is
// needed. In the connected tests g_atcWindow.atisRequested also decides whether a private message
// sets off a voice switch.
constexpr uint32_t kMain = FourCC("cvMN");
const char* const kAttention = "ATTN.WAV";
const char* const kPersonal = "MYATTN.WAV";

class TextMessagesTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();
    ASSERT_TRUE(host().windows.IsOpen(kMain));
    // There is no login in this fixture, so the own callsign is written straight into the global
    // that the handler compares recipients with.
    CopyField(g_identity.callsign, "LH123");
    // The first call of each alert only loads its sound.
    PlayAttentionSound();
    PersonalAlert();
    Mark();
  }

  void Mark() {
    historyMark_ = History().size();
    soundMark_ = Outputs(OutputEvent::Kind::Sound).size();
  }
  Lines NewSounds() const {
    Lines all = Outputs(OutputEvent::Kind::Sound);
    return Lines(all.begin() + long(soundMark_), all.end());
  }
  void Handle(const std::string& line) {
    std::unique_ptr<CPacket> packet{CPacket::FromLine(line.c_str())};
    if (line[0] == '%')
      HandView<&handlePERCENT>(packet.get());
    else
      HandView<&handleTM>(packet.get());
  }

  size_t historyMark_ = 0, soundMark_ = 0;
};

TEST_F(TextMessagesTest, RecipientDecidesLineAndSound) {
  // The first "%" line tunes to UNICOM_CTR, frequency text "22800".
  Handle("%EDDF_TWR:19900:4:50:3");
  ASSERT_STREQ("22800", g_atcWindow.tunedATC.frequencyText);
  struct Case {
    const char* line;
    Lines history;
    Lines sounds;
  } cases[] = {
      {"#TMeddf_twr:LH123:hello there", {"[PRIVATE <EDDF_TWR>] hello there"}, {kPersonal}},
      {"#TMa1:LH123:time 12:30 zulu", {"[PRIVATE <A1>] time 12:30 zulu"}, {kPersonal}},
      {"#TMx:lh123:not quite us", {"[???] not quite us"}, {kAttention}},
      {"#TMsup1:*:all stations", {"[BROADCAST <SUP1>] all stations"}, {kAttention}},
      {"#TMx:*P:all pilots", {"[BROADCAST <X>] all pilots"}, {kAttention}},
      {"#TMserver:LH123:Welcome to the network", {"[SERVER] Welcome to the network"}, {}},
      {"#TMSERVER:LH1234:not ours", {"[???] not ours"}, {kAttention}},
      {"#TMx:**:stars", {"[???] stars"}, {kAttention}},
      {"#TMx:ABC:who", {"[???] who"}, {kAttention}},
      {"#TMx::nobody", {"[???] nobody"}, {kAttention}},
      {"#TMx:ABC:100%s %n", {"[???] 100%s %n"}, {kAttention}},
      {"#TMdlh1:@22800&@2150:on frequency", {"DLH1: on frequency"}, {kAttention}},
      {"#TMdlh1:@2150&@22800:both", {"[ON GUARD] both", "DLH1: both"}, {kAttention, kAttention}},
      {"#TMdlh1:@2150:mayday", {"[ON GUARD] mayday"}, {kAttention}},
      {"#TMdlh1:@23450:elsewhere", {}, {}},
      {"#TMdlh1:@23450&@22800&@22800:once", {"DLH1: once"}, {kAttention}},
      {"#TMdlh1:@:bare", {}, {}},
      {"#TMdlh1:@2280:short", {}, {}},
      {"#TMdlh1:@22800&&@2150:gap", {"DLH1: gap"}, {kAttention}},
      {"#TMdlh1:@21500&&@2150:gap", {"[ON GUARD] gap"}, {kAttention}},
      {"#TMeddf_twr:@22800:LH123 climb FL100", {"EDDF_TWR: LH123 climb FL100"}, {kPersonal}},
      {"#TMeddf_twr:@22800:lh123 climb FL100", {"EDDF_TWR: lh123 climb FL100"}, {kAttention}},
      {"#TMeddf_twr:@22800:LH12 descend", {"EDDF_TWR: LH12 descend"}, {kAttention}},
      {"#TMeddf_twr:@22800:", {"EDDF_TWR: "}, {kAttention}},
  };
  for (const Case& c : cases) {
    Mark();
    Handle(c.line);
    EXPECT_EQ(c.history, NewHistory(historyMark_)) << c.line;
    EXPECT_EQ(c.sounds, NewSounds()) << c.line;
  }
}

TEST_F(TextMessagesTest, PrivateMessageRaisesTheMainWindowWithAutoPopup) {
  host().settings.WriteInt("Corvalink", "AutoPopup", 1);
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("atcd"));
  ASSERT_EQ(FourCC("cvTC"), host().windows.TopWindow());
  Handle("#TMeddf_twr:LH123:contact me");
  EXPECT_EQ(kMain, host().windows.TopWindow());
  EXPECT_EQ(Lines{"[PRIVATE <EDDF_TWR>] contact me"}, NewHistory(historyMark_));
  EXPECT_EQ(Lines{kPersonal}, NewSounds());
}

// Radio texts follow COM 1: a frequency without a controller (air-to-air)
// shows while COM 1 is on it; the tuned controller's stops once COM 1 left.
TEST_F(TextMessagesTest, RadioTextsFollowCom1) {
  Handle("%EDDF_TWR:19900:4:50:3");  // tunes UNICOM_CTR on 122.800
  Handle("%EDDF_GND:21800:4:50:3");
  struct Step {
    float com1;
    const char* line;
    Lines history;
  } steps[] = {
      {123.45f, "#TMdlh1:@23450:air to air", {"DLH1: air to air"}},
      {123.45f, "#TMeddf_twr:@19900:tower", {}},
      {119.9f, "#TMeddf_twr:@19900:tower", {"EDDF_TWR: tower"}},
      {119.9f, "#TMdlh1:@23450:gone", {}},
      {123.45f, "#TMeddf_twr:@19900:left tower", {}},
      {123.45f, "#TMdlh1:@22800:unicom left", {}},
  };
  for (const Step& s : steps) {
    SetCom1(s.com1);
    TrackComFrequency();  // as the frame does: a dialled controller is tuned
    Mark();
    Handle(s.line);
    EXPECT_EQ(s.history, NewHistory(historyMark_)) << s.com1 << " " << s.line;
  }
}

TEST_F(TextMessagesTest, ShortLinesGiveTheFailureLine) {
  const char* const lines[] = {"#TMabc:LH123", "#TMabc", "#TM", "#TM:"};
  for (const char* line : lines) {
    Mark();
    Handle(line);
    EXPECT_EQ(Lines{"****> handleTM - Corvalink: Exception caught."}, NewHistory(historyMark_))
        << line;
    EXPECT_TRUE(NewSounds().empty()) << line;
  }
}

// Connected, so that tuning a controller asks it for its ATIS.
class AtisReplyTest : public corvatest::NetFixture {};

TEST_F(AtisReplyTest, TheTunedControllersFirstReplySwitchesVoiceOnce) {
  ConnectAs("LH123");
  Deliver("%EDDF_TWR:19900:4:50:3");
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("atcd"));
  ASSERT_TRUE(host().windows.UserPickLine(FourCC("cvTC"), FourCC("atcL"), 1));
  Event(FourCC("cvTC"), FourCC("slBn"), FourCC("actn"));
  ASSERT_TRUE(server().WaitForLine("$CQLH123:EDDF_TWR:ATIS", 5000));
  ASSERT_TRUE(g_atcWindow.atisRequested);

  const std::string failed =
      "****> FAILED to switch Voice Client to EDDF_TWR: no voice program is set up (TeamSpeak or "
      "Roger Wilco)";
  // Others' messages, and the controller's frequency ones, are not the reply.
  Deliver("#TMdlh1:LH123:hi");
  Deliver("#TMeddf_twr:@19900:LH123 hello");
  EXPECT_TRUE(g_atcWindow.atisRequested);
  EXPECT_FALSE(HistoryContains(failed));

  Deliver("#TMeddf_twr:LH123:voice room eddf");
  std::vector<std::string> history = History();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ("[PRIVATE <EDDF_TWR>] voice room eddf", history[history.size() - 2]);
  EXPECT_EQ(failed, history.back());
  EXPECT_FALSE(g_atcWindow.atisRequested);

  Deliver("#TMEDDF_TWR:LH123:again");
  EXPECT_EQ("[PRIVATE <EDDF_TWR>] again", LastHistoryLine());
  int failures = 0;
  for (const std::string& line : History()) failures += line == failed;
  EXPECT_EQ(1, failures);
}

// The request was the last connection's: on the next, the controller's first
// private message is only a message.
TEST_F(AtisReplyTest, AnAtisAskedBeforeADisconnectIsAwaitedNoMore) {
  ConnectAs("LH123");
  Deliver("%EDDF_TWR:19900:4:50:3");
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("atcd"));
  ASSERT_TRUE(host().windows.UserPickLine(FourCC("cvTC"), FourCC("atcL"), 1));
  Event(FourCC("cvTC"), FourCC("slBn"), FourCC("actn"));
  ASSERT_TRUE(g_atcWindow.atisRequested);
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  ConnectAs("LH123");
  Deliver("%EDDF_TWR:19900:4:50:3");
  Deliver("#TMeddf_twr:LH123:voice room eddf");
  EXPECT_EQ("[PRIVATE <EDDF_TWR>] voice room eddf", LastHistoryLine());
  EXPECT_FALSE(HistoryContains("****> FAILED to switch Voice Client to EDDF_TWR"));
}

// A text is the rest of the line: its own ':' arrive with it, from the
// network as a server relays them.
TEST_F(AtisReplyTest, ColonsInTextsArriveWhole) {
  ConnectAs("ABC123");
  server().SendLine("%EDDF_TWR:22800:4:50:3");  // tunes UNICOM on 122.800
  ASSERT_TRUE(RunUntil([] { return g_atcWindow.tunedATC.frequencyText[0] != 0; }, 5000));
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"#TMDEF456:ABC123:meet at 10:30 on 122.8", "[PRIVATE <DEF456>] meet at 10:30 on 122.8"},
      {"#TMDEF456:@22800:taxi via A: hold short 25C", "DEF456: taxi via A: hold short 25C"},
      {"#TMSUP1:*:maintenance 22:00-23:00z::", "[BROADCAST <SUP1>] maintenance 22:00-23:00z::"},
      {"#TMDEF456:ABC123::leading colon", "[PRIVATE <DEF456>] :leading colon"},
  };
  for (const Case& c : cases) {
    server().SendLine(c.line);
    EXPECT_TRUE(RunUntil([&] { return LastHistoryLine() == c.shown; }, 5000))
        << c.line << " showed " << LastHistoryLine();
  }
}

}  // namespace
