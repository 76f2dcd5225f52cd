// Voice program switching: the TeamSpeak address through the TSRemote
// library to a test handler, the UNICOM switch, and Roger Wilco started with
// separate arguments from the registry substitute's path.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCState.h"
#include "atc/VoiceSwitch.h"
#include "net/Identity.h"
#include "plugin/History.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/VoicePrograms.h"
#include "text/FixedText.h"

namespace {

using Args = std::vector<std::string>;
using flyhost::OutputEvent;
namespace fs = std::filesystem;

// Every test starts from this one identity, because Address() spells out the same three values;
// change one here and it must change there too. programs_ is made anew for each test, so no
// configuration or recorded run carries over.
class VoiceSwitchTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();
    host().media.SetLibraryDir(CORVA_LIBRARY_DIR);
    CopyField(g_identity.callsign, "ABC123");
    CopyField(g_identity.user, "1234567");
    CopyField(g_identity.password, "s3cret");
    programs_ = std::make_unique<corvatest::VoicePrograms>(root() + "/voice");
  }
  corvatest::VoicePrograms& programs() { return *programs_; }
  // Takes server and channel as the switch sends them, in upper case. The channel is the callsign
  // and not the text after the slash: "eddf_twr" with "voice.ts.example.net/tower room" gives
  // channel EDDF_TWR. The closing newline is part of what the handler reads.
  std::string Address(const std::string& server, const std::string& channel) {
    return "teamspeak://" + server +
           "?nickname=ABC123?loginname=1234567?password=s3cret?channel=" + channel + "\n";
  }
  // Roger Wilco starts asynchronously: a program started by mistake a moment
  // ago may not have recorded itself yet. One started after it has had the
  // same time, so once this later start is recorded, the runs must be it
  // alone.
  std::vector<std::string> RunsWithALaterStart() {
    // Calls the launcher directly, past the choice SwitchVoiceClient makes from a reply. It needs
    // InstallRogerWilco() first, or there is no later start to wait for.
    EXPECT_TRUE(LaunchRogerWilco("RW LATER"));
    return programs().RogerWilcoRunsUpTo("/join1 RW LATER");
  }
  // Compared as a whole list, so a stray earlier run shows up as an extra element.
  const std::vector<std::string> kOnlyTheLaterStart{"/join1 RW LATER"};
  std::unique_ptr<corvatest::VoicePrograms> programs_;
};

TEST_F(VoiceSwitchTest, TeamSpeakAddressReachesTheHandlerOnItsInput) {
  programs().ConfigureTeamSpeak(0);
  EXPECT_EQ(1, SwitchVoiceClient("eddf_twr", "voice.ts.example.net/tower room"));
  EXPECT_EQ(Address("VOICE.TS.EXAMPLE.NET", "EDDF_TWR"), programs().TeamSpeakInput());
  // Command lines show up in the process list, and this address carries the password.
  EXPECT_EQ(0, programs().TeamSpeakArgumentCount()) << "nothing on the command line";
  EXPECT_EQ("VOICE.TS.EXAMPLE.NET", g_atcState.lastTeamSpeakServer);
  for (const std::string& line : History())
    EXPECT_EQ(std::string::npos, line.find("s3cret")) << "the password is never shown";
}

// The controller's texts keep only what a server address and a room name
// hold: no control character reaches the handler, and no "?…=" in them
// comes ahead of the pilot's own parameters or after them.
TEST_F(VoiceSwitchTest, TheRoomTextKeepsOnlyWhatAnAddressAndARoomHold) {
  programs().ConfigureTeamSpeak(0);
  struct Case {
    const char* controller;
    const char* reply;
    const char* server;
    const char* channel;
  } cases[] = {
      {"EDDF_TWR", "voice.ts.net\x1b[2J/x", "VOICE.TS.NET2J", "EDDF_TWR"},
      {"EDDF_TWR", "evil.ts.net?nickname=X?password=Y/x", "EVIL.TS.NETNICKNAMEXPASSWORDY",
       "EDDF_TWR"},
      {"EDDF_TWR?password=Y", "voice.ts.net/x", "VOICE.TS.NET", "EDDF_TWRPASSWORDY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    programs().ForgetRuns();
    EXPECT_EQ(1, SwitchVoiceClient(c.controller, c.reply));
    EXPECT_EQ(Address(c.server, c.channel), programs().TeamSpeakInput());
    EXPECT_EQ(c.server, g_atcState.lastTeamSpeakServer);
  }
}

TEST_F(VoiceSwitchTest, RepliesThatNameNoTeamSpeakServerSwitchNothing) {
  programs().ConfigureTeamSpeak(0);
  for (const char* reply : {"voice.ts.example.net", "/voice.ts.example.net", "x.ts./", ""}) {
    SCOPED_TRACE(reply);
    // Wrapped in a std::string because == on two char pointers would compare addresses, not text.
    int expected = std::string(reply) == "x.ts./" ? 1 : 0;
    EXPECT_EQ(expected, SwitchVoiceClient("EDDF_TWR", reply));
  }
  EXPECT_EQ(1, programs().TeamSpeakRuns()) << "only the reply with a server ran the handler";
  // The empty reply came after this one and returned 0, yet the server stays: a reply that leads
  // to no connect does not clear it, while a failed connect does.
  EXPECT_EQ("X.TS.", g_atcState.lastTeamSpeakServer);
}

TEST_F(VoiceSwitchTest, UnicomFollowsOnlyASuccessfulSwitch) {
  programs().ConfigureTeamSpeak(0);
  SwitchTeamSpeakToUnicom();
  EXPECT_EQ(0, programs().TeamSpeakRuns()) << "before any TeamSpeak reply nothing happens";
  // Taken before the switch below, so the later before + 1 also shows that a successful
  // SwitchVoiceClient adds no history line of its own.
  size_t before = History().size();

  ASSERT_EQ(1, SwitchVoiceClient("EDDF_TWR", "ts.ts.example.net/x"));
  // Drops the run of the first switch, so that the input read next can only come from the UNICOM
  // one.
  programs().ForgetRuns();
  SwitchTeamSpeakToUnicom();
  EXPECT_EQ(Address("TS.TS.EXAMPLE.NET", "UNICOM"), programs().TeamSpeakInput());
  EXPECT_EQ("----> Switched TeamSpeak to UNICOM", LastHistoryLine());
  EXPECT_EQ(before + 1, History().size());

  // A failed connect forgets the server: no more UNICOM switches.
  programs().ConfigureTeamSpeak(3);
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "other.ts.example.net/x"));
  // The server that worked earlier is forgotten too, not just the one that failed.
  EXPECT_EQ("", g_atcState.lastTeamSpeakServer);
  programs().ForgetRuns();
  SwitchTeamSpeakToUnicom();
  EXPECT_EQ(0, programs().TeamSpeakRuns());
}

TEST_F(VoiceSwitchTest, UnicomFailureAlsoForgetsTheServer) {
  programs().ConfigureTeamSpeak(0);
  ASSERT_EQ(1, SwitchVoiceClient("EDDF_TWR", "ts.ts.example.net/x"));
  // Changed only after the first switch, so that a server is stored and the UNICOM connect is the
  // one that fails.
  programs().ConfigureTeamSpeak(1);
  size_t before = History().size();
  SwitchTeamSpeakToUnicom();
  EXPECT_EQ("", g_atcState.lastTeamSpeakServer);
  // The "Switched" line is written on success only; a failure stays silent.
  EXPECT_EQ(before, History().size());
}

TEST_F(VoiceSwitchTest, HangingHandlerIsKilledAndFails) {
  programs().ConfigureTeamSpeak(0, true, "0.3");
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "ts.ts.example.net/x"));
  EXPECT_EQ("", g_atcState.lastTeamSpeakServer);
  int pid = programs().HandlerPid();
  // Must stop here on 0: kill(0, 0) addresses the test's own process group and would succeed.
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and only asks whether the process exists. A killed but unreaped child
  // would still be found, so ESRCH shows that it was also waited for.
  EXPECT_EQ(-1, kill(pid, 0)) << "the handler is gone";
  EXPECT_EQ(ESRCH, errno);
}

TEST_F(VoiceSwitchTest, MissingLibraryOrHandlerFails) {
  // No configuration: the library itself refuses.
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "ts.ts.example.net/x"));
  EXPECT_EQ("", g_atcState.lastTeamSpeakServer);

  programs().ConfigureTeamSpeak(0);
  host().media.SetLibraryDir(root() + "/voice");  // no library there
  PersonalAlert();                                // the first call only loads the sound
  // Counted after the loading call, so that exactly one more sound must be the alert of the failed
  // switch.
  size_t sounds = Outputs(OutputEvent::Kind::Sound).size();
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "ts.ts.example.net/x"));
  EXPECT_EQ(
      "****> Unable to load the TSRemote.DLL for TeamSpeak driving, Please check if available in "
      "your >System32<",
      LastHistoryLine());
  std::vector<std::string> played = Outputs(OutputEvent::Kind::Sound);
  ASSERT_EQ(sounds + 1, played.size());
  EXPECT_EQ("MYATTN.WAV", played.back()) << "the personal alert";
  EXPECT_EQ(0, programs().TeamSpeakRuns());
}

TEST_F(VoiceSwitchTest, OverlongServerIsRefusedNotCut) {
  programs().ConfigureTeamSpeak(0);
  std::string longest = std::string(151, 'A') + ".TS.";  // 155 characters
  EXPECT_EQ(1, SwitchVoiceClient("EDDF_TWR", (longest + "/x").c_str()));
  EXPECT_EQ(longest, g_atcState.lastTeamSpeakServer);
  programs().ForgetRuns();
  // One character more, 156, is refused before any connect. That is why the stored server survives
  // here, unlike after a failed connect.
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", ("B" + longest + "/x").c_str()));
  EXPECT_EQ(0, programs().TeamSpeakRuns());
  EXPECT_EQ(longest, g_atcState.lastTeamSpeakServer) << "the refused name is not stored";
}

TEST_F(VoiceSwitchTest, RogerWilcoStartsWithSeparateArguments) {
  programs().InstallRogerWilco();
  struct Case {
    const char* reply;
    Args args;  // empty: not started
    int result;
  } cases[] = {
      {"join rw channel 5", {"/join1", "RW CHANNEL 5"}, 2},
      {"VOICE ROOM ALPHA", {"/join1", "ALPHA"}, 2},
      {"voice", {"/join1", "VOICE"}, 2},
      {"room of eddf tower", {"/join1", "TOWER"}, 2},
      {"EDDF tower", {}, 0},
      {"ATIS info D", {}, 0},
      {"", {}, 0},
      {"rw; touch PWNED $(touch PWNED2) `touch PWNED3` | cat > PWNED4",
       {"/join1", "RW TOUCH PWNED TOUCH PWNED2 TOUCH PWNED3  CAT  PWNED4"},
       2},
      {"rw room\x1b]0;title\x07", {"/join1", "RW ROOM0TITLE"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    programs().ForgetRuns();
    EXPECT_EQ(c.result, SwitchVoiceClient("EDDF_TWR", c.reply));
    if (c.args.empty()) {
      EXPECT_EQ(kOnlyTheLaterStart, RunsWithALaterStart()) << "nothing was started";
      continue;
    }
    Args expected{programs().RogerWilcoPath()};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(expected, programs().WaitForRogerWilcoArguments());
  }
  // A shell between would run the rest of the last reply after the program.
  programs().ForgetRuns();
  EXPECT_EQ(kOnlyTheLaterStart, RunsWithALaterStart());
  for (const char* name : {"PWNED", "PWNED2", "PWNED3", "PWNED4", "pwned"})
    EXPECT_FALSE(fs::exists(root() + "/" + name) || fs::exists(name)) << name;
}

TEST_F(VoiceSwitchTest, RogerWilcoNeedsItsRegistryEntryAndRoom) {
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "RW 1")) << "no registry file";
  programs().InstallRogerWilco(root() + "/voice/missing-program");
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "RW 1")) << "the entry names no program";
  programs().InstallRogerWilco("roger");
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", "RW 1")) << "a bare name is not searched for";

  // The command line (path + " /join1 " + argument) fits 260 bytes or is refused.
  programs().InstallRogerWilco();
  const std::string path = programs().RogerWilcoPath();
  // 260 bytes hold 259 characters and the terminator, and " /join1 " takes 8. A path of 59
  // characters leaves 259 - 59 - 8 = 192, so fits is "RW" and 190 X. The path may have at most 249
  // characters, or room - 2 wraps around.
  size_t room = 259 - path.size() - std::string(" /join1 ").size();
  std::string fits = "RW" + std::string(room - 2, 'X');
  programs().ForgetRuns();
  EXPECT_EQ(2, SwitchVoiceClient("EDDF_TWR", fits.c_str()));
  EXPECT_EQ((Args{path, "/join1", fits}), programs().WaitForRogerWilcoArguments());
  programs().ForgetRuns();
  // One more X makes 260 characters, which no longer leaves a byte for the terminator.
  EXPECT_EQ(0, SwitchVoiceClient("EDDF_TWR", (fits + "X").c_str()));
  EXPECT_EQ(kOnlyTheLaterStart, RunsWithALaterStart()) << "the long one was not started";
}

// A failed switch after the tuned controller's reply says why, above all
// that no voice program is set up at all.
TEST_F(VoiceSwitchTest, AFailedSwitchSaysWhy) {
  struct Case {
    const char* what;
    void (*setUp)(corvatest::VoicePrograms&);
    const char* reply;
    const char* why;
  } cases[] = {
      {"nothing set up", [](corvatest::VoicePrograms&) {}, "voice.ts.example.net/room",
       "no voice program is set up (TeamSpeak or Roger Wilco)"},
      {"handler fails", [](corvatest::VoicePrograms& p) { p.ConfigureTeamSpeak(1); },
       "voice.ts.example.net/room", "TeamSpeak's handler did not switch"},
      {"no room", [](corvatest::VoicePrograms& p) { p.ConfigureTeamSpeak(0); },
       "Frankfurt tower information D", "the reply names no voice room"},
  };
  CopyField(g_atcWindow.tunedATC.callsign, "EDDF_TWR");
  for (const Case& c : cases) {
    c.setUp(programs());
    g_atcWindow.atisRequested = true;
    SwitchVoiceOnAtisReply("EDDF_TWR", c.reply);
    EXPECT_EQ(std::string("****> FAILED to switch Voice Client to EDDF_TWR: ") + c.why,
              LastHistoryLine())
        << c.what;
  }
}

}  // namespace
