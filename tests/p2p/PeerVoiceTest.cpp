// Peer voice over scripted voice objects: who runs the server and the
// client, the audio checks, voice activation, connection results.
#include <algorithm>

#include "p2p/DPlaySession.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/Voice.h"
#include "tests/p2p/FakeDPlay.h"

namespace p2ptest {
namespace {

class PeerVoiceTest : public P2PFixture {
 protected:
  void SetUp() override {
    P2PFixture::SetUp();
    host().settings.WriteInt("Corvalink", "EnableNATServer", 1);  // 'iP2P' ticked
    OpenMain();
  }
  std::vector<std::string> VoiceCalls() {
    std::vector<std::string> out;
    for (const auto& c : Calls())
      if (c.rfind("server.", 0) == 0 || c.rfind("client.", 0) == 0 || c.rfind("test.", 0) == 0)
        out.push_back(c);
    return out;
  }
  void ConnectResult(HRESULT hr) {
    DVMSG_CONNECTRESULT m{sizeof m, hr};
    VoiceClientHandler(nullptr, DVMSGID_CONNECTRESULT, &m);
  }
  void Joined() {
    DPNMSG_CONNECT_COMPLETE ok{};
    Handle(DPN_MSGID_CONNECT_COMPLETE, &ok);
    Idle(0.01f);  // the host thread activates the session, and the voice
  }
};

TEST_F(PeerVoiceTest, ARefusedAudioFileGivesOneLineNamingItAndWhy) {
  DVMSG_DEVICEREFUSED m{sizeof m, "speaker", "/home/pilot/speaker.wav", "not a regular file"};
  // Counted beforehand, so that the check proves exactly one new line and not just a matching last
  // one.
  size_t lines = History().size();
  VoiceClientHandler(nullptr, DVMSGID_DEVICEREFUSED, &m);
  EXPECT_EQ(lines + 1, History().size());
  EXPECT_EQ("MERU voice : the speaker /home/pilot/speaker.wav is not used: not a regular file",
            LastHistoryLine());
}

TEST_F(PeerVoiceTest, AHostOnFullDuplexStartsTheServerThenTheClient) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  EXPECT_EQ(
      (std::vector<std::string>{"server.Initialize", "server.StartSession", "test.CheckAudioSetup",
                                "client.Initialize", "client.Connect"}),
      VoiceCalls());
  EXPECT_EQ(kVoiceFlagsOn, recorded().clientFlagsConnect);
  // Shown when Connect is accepted, before any connect result.
  EXPECT_TRUE(Shown("MERU : connected to AUDIO session "));
  ASSERT_NE(nullptr, g_p2pState.voice);
  EXPECT_EQ(0, g_p2pState.voice->clientConnected);
  ConnectResult(S_OK);
  EXPECT_EQ(1, g_p2pState.voice->clientConnected);
  ASSERT_EQ(1u, recorded().targets.size());
  EXPECT_EQ((std::vector<DVID>{DVID_ALLPLAYERS}), recorded().targets.back());
}

TEST_F(PeerVoiceTest, AJoinerStartsOnlyAClient) {
  Joined();
  EXPECT_EQ(
      (std::vector<std::string>{"test.CheckAudioSetup", "client.Initialize", "client.Connect"}),
      VoiceCalls());
  EXPECT_EQ(0, g_p2pState.voice->serverRunning);
}

TEST_F(PeerVoiceTest, AudioChecksThatForbidSpeakingLeaveNoClient) {
  struct Case {
    HRESULT check;
    const char* line;
  } cases[] = {
      {DV_HALFDUPLEX,
       "MERU Voice : You audio hardware does not support FULL DUPLEX, you can't speak !"},
      {DVERR_RUNSETUP,
       "MERU Voice : You have to run the Windows audio wizard before using audio !"},
  };
  for (const Case& c : cases) {
    script().audioCheck = c.check;
    recorded().calls.clear();
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
    EXPECT_EQ((std::vector<std::string>{"server.Initialize", "server.StartSession",
                                        "test.CheckAudioSetup"}),
              VoiceCalls());
    EXPECT_TRUE(Shown(c.line));
    EXPECT_FALSE(Shown("MERU : connected to AUDIO session "));
    EXPECT_EQ(1, g_p2pState.voice->serverRunning) << "the server keeps running";
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("lSes"));
  }
}

TEST_F(PeerVoiceTest, VoiceActivationSwitchesFlagsAndTargetsLive) {
  Joined();
  ConnectResult(S_OK);
  script().clientConfig = {32, kVoiceFlagsOn, 1, 0, DVTHRESHOLD_UNUSED, 0, 0, 0};
  host().windows.SetRadio(FourCC("cvMN"), FourCC("vAut"), 0);
  Event(FourCC("cvMN"), FourCC("vAut"), FourCC("uchk"));
  EXPECT_EQ(kVoiceFlagsOff, recorded().clientFlagsSet);
  EXPECT_TRUE(recorded().targets.back().empty()) << "nothing is transmitted";
  host().windows.SetRadio(FourCC("cvMN"), FourCC("vAut"), 1);
  Event(FourCC("cvMN"), FourCC("vAut"), FourCC("chek"));
  EXPECT_EQ(kVoiceFlagsOn, recorded().clientFlagsSet);
  EXPECT_EQ((std::vector<DVID>{DVID_ALLPLAYERS}), recorded().targets.back());
}

TEST_F(PeerVoiceTest, ChoiceWhileNotConnectedIsKeptForTheConnect) {
  Joined();
  g_p2pState.voice->SetVoiceActivation(0);
  EXPECT_EQ(kVoiceFlagsOff, g_p2pState.voice->clientConfig.dwFlags);
  EXPECT_TRUE(recorded().targets.empty()) << "no client call while not connected";
}

TEST_F(PeerVoiceTest, FailedConnectsShowTheirCodeAndUnlistedOnesNothing) {
  Joined();
  ConnectResult(static_cast<HRESULT>(0x8015017F));
  EXPECT_EQ("MERU : FAILED to connect AUDIO - DVERR_COMPRESSIONNOTSUPPORTED", LastHistoryLine());
  EXPECT_EQ(0, g_p2pState.voice->clientConnected);
  size_t lines = History().size();
  ConnectResult(static_cast<HRESULT>(0x80151234));
  EXPECT_EQ(lines, History().size());
  EXPECT_EQ(0, g_p2pState.voice->clientConnected);
}

TEST_F(PeerVoiceTest, TheServerHandlerAnswersWithThePlayerContextLookUp) {
  DVMSG_CREATEVOICEPLAYER m{sizeof m, 5, 0, nullptr};
  EXPECT_EQ(S_OK, VoiceServerHandler(nullptr, DVMSGID_CREATEVOICEPLAYER, &m));
  EXPECT_EQ("VOICE : new client", LastHistoryLine());
  EXPECT_NE(std::string::npos, Calls().back().find("GetPlayerContext"));
  DVMSG_LOCALHOSTSETUP setup{sizeof setup, nullptr, nullptr};
  // This message comes when the voice session moves to this computer. The handler must fill in
  // pMessageHandler, null until then, so that the new server's messages reach VoiceServerHandler.
  VoiceClientHandler(nullptr, DVMSGID_LOCALHOSTSETUP, &setup);
  EXPECT_EQ(&VoiceServerHandler, setup.pMessageHandler);
  EXPECT_EQ("MERU voice : You are the new voice host", LastHistoryLine());
}

// The client goes before the server it talks to, and both before the
// session's transport closes under them.
TEST_F(PeerVoiceTest, LeavingStopsTheClientThenTheServerAndReleasesBoth) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  ConnectResult(S_OK);
  size_t voiceBefore = VoiceCalls().size(), before = Calls().size();
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("lSes"));
  std::vector<std::string> voice = VoiceCalls();
  EXPECT_EQ((std::vector<std::string>{"client.Disconnect", "server.StopSession", "client.Released",
                                      "server.Released"}),
            std::vector<std::string>(voice.begin() + long(voiceBefore), voice.end()));
  std::vector<std::string> calls = Calls();
  auto at = [&](const char* name) {
    return std::find(calls.begin() + long(before), calls.end(), name) - calls.begin();
  };
  EXPECT_LT(at("server.Released"), at("Close")) << "the voice is gone before the session closes";
  EXPECT_EQ(nullptr, g_p2pState.voice);
  EXPECT_EQ(nullptr, g_p2pState.voiceClient);
  EXPECT_EQ(nullptr, g_p2pState.voiceServer);
}

}  // namespace
}  // namespace p2ptest
