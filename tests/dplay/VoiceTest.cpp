// Voice between peers: a tone spoken into one microphone file comes out of
// the other's speaker file; silence does not record; the server's handler
// admits clients; the voice host role follows the session host.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"
#include "tests/dplay/VoiceFixture.h"

namespace dptest {
namespace {

using namespace dplay;

class VoiceTest : public DPlayTest {
 protected:
  // The device files are taken out of the machine configuration before the base class tears down,
  // so that the next test does not start with them.
  void TearDown() override {
    ClearMachineConfig();
    DPlayTest::TearDown();
  }
};

// The speaker's file: 16-bit PCM, 48 kHz mono, 20 ms frames.
constexpr int kVoiceRate = 48000;
constexpr size_t kVoiceFrame = 960;

// The samples of the speaker's file (after its 44-byte header), as a player
// would read them; false when it is no such file.
bool ReadSpeaker(const std::string& path, std::vector<int16_t>* samples) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char header[44];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header &&
            std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVEfmt ", 8) == 0 &&
            std::memcmp(header + 36, "data", 4) == 0;
  uint32_t rate = 0, bytes = 0;
  std::memcpy(&rate, header + 24, 4);
  std::memcpy(&bytes, header + 40, 4);
  ok = ok && rate == uint32_t(kVoiceRate) && header[22] == 1 && header[34] == 16;
  samples->assign(bytes / 2, 0);
  ok = ok && std::fread(samples->data(), 2, samples->size(), f) == samples->size();
  std::fclose(f);
  return ok;
}

// One part of a WAV file: a sine (0 Hz: silence) of the given amplitude.
struct Sound {
  double hz, seconds;
  double amplitude = 12000;
};

// A WAV file of the sounds one after the other, at the given rate.
void WriteSounds(const std::string& path, const std::vector<Sound>& sounds, int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  uint32_t n = 0;
  for (const Sound& s : sounds) n += static_cast<uint32_t>(s.seconds * rate);
  auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + 2 * n);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(2 * n);
  for (const Sound& s : sounds)
    for (uint32_t i = 0; i < static_cast<uint32_t>(s.seconds * rate); ++i)
      put16(static_cast<uint16_t>(
          static_cast<int16_t>(s.amplitude * std::sin(2 * M_PI * s.hz * i / rate))));
  std::fclose(f);
}

void WriteTone(const std::string& path, double hz, double seconds, int rate) {
  WriteSounds(path, {{hz, seconds}}, rate);
}

// The frequency of the loud part of a recording, from its zero crossings.
double LoudFrequency(const std::vector<int16_t>& s, size_t* loudSamples) {
  size_t crossings = 0, loud = 0;
  // Whole frames are judged one by one; a shorter rest at the end is left out.
  for (size_t i = 0; i + kVoiceFrame <= s.size(); i += kVoiceFrame) {
    double e = 0;
    for (size_t j = i; j < i + kVoiceFrame; ++j) e += double(s[j]) * s[j];
    // A frame whose root mean square is under 2000 counts as quiet and adds neither time nor
    // crossings, so pauses do not pull the frequency down.
    if (std::sqrt(e / kVoiceFrame) < 2000) continue;
    loud += kVoiceFrame;
    // Pairs stay inside one frame, since the frame before may have been skipped. This can lose a
    // crossing at a frame's edge, which the test's tolerance of 30 Hz leaves room for.
    for (size_t j = i + 1; j < i + kVoiceFrame; ++j) crossings += (s[j - 1] < 0) != (s[j] < 0);
  }
  *loudSamples = loud;
  // A sine crosses zero twice per cycle: 1000 crossings in half a second of loud sound are 500
  // cycles, so 1000 Hz. With no loud frame the result is 0 instead of a division by zero.
  return loud ? crossings / 2.0 / (double(loud) / kVoiceRate) : 0;
}

TEST_F(VoiceTest, AToneIsHeardInTheOtherSpeakerAndSilenceDoesNotRecord) {
  corvatest::TempDir dir;
  std::string tone = dir.path() + "/tone.wav", quiet = dir.path() + "/quiet.wav",
              heard = dir.path() + "/heard.wav";
  WriteTone(tone, 1000, 1.0, 16000);  // read at 48 kHz through the resampler
  // Silence, then a loud word: its start, the first of this microphone,
  // comes behind whatever the silence would have started.
  WriteSounds(quiet, {{0, 1.5}, {1000, 0.2, 30000}}, 48000);

  TestPeer a("127.0.161.2"), b("127.0.161.3");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  VoiceRecorder serverRec, aRec, bRec;
  IDirectPlayVoiceServer* server = StartVoiceServer(a, serverRec);
  IDirectPlayVoiceClient* aClient = MakeVoiceClient(a, aRec);
  IDirectPlayVoiceClient* bClient = MakeVoiceClient(b, bRec);

  SetMachineConfig({"", quiet, heard, ""});  // B's device, taken at its Connect
  ASSERT_EQ(S_OK, ConnectVoice(bClient));
  ASSERT_TRUE(bRec.WaitFor(DVMSGID_CONNECTRESULT));
  ASSERT_EQ(S_OK, bRec.Of(DVMSGID_CONNECTRESULT).front().hr);
  SetMachineConfig({"", tone, "", ""});  // A's
  ASSERT_EQ(S_OK, ConnectVoice(aClient));
  ASSERT_TRUE(aRec.WaitFor(DVMSGID_CONNECTRESULT));
  ASSERT_EQ(S_OK, aRec.Of(DVMSGID_CONNECTRESULT).front().hr);
  ASSERT_TRUE(serverRec.WaitFor(DVMSGID_CREATEVOICEPLAYER, 2));
  std::set<DVID> admitted;
  for (auto& e : serverRec.Of(DVMSGID_CREATEVOICEPLAYER)) admitted.insert(e.player);
  EXPECT_EQ((std::set<DVID>{a.id(), b.id()}), admitted);

  DVID all = DVID_ALLPLAYERS;
  ASSERT_EQ(S_OK, aClient->SetTransmitTargets(&all, 1, 0));
  ASSERT_EQ(S_OK, bClient->SetTransmitTargets(&all, 1, 0));
  EXPECT_TRUE(aRec.WaitFor(DVMSGID_RECORDSTART));
  EXPECT_TRUE(aRec.WaitFor(DVMSGID_RECORDSTOP, 1, 4)) << "the tone ends";
  ASSERT_TRUE(bRec.WaitFor(DVMSGID_RECORDSTART, 1, 4));
  std::vector<VoiceEvent> bStarts = bRec.Of(DVMSGID_RECORDSTART);
  EXPECT_GT(bStarts.front().peak, 50u) << "silence does not record: the loud word starts first";

  ASSERT_EQ(S_OK, bClient->Disconnect(DVFLAGS_SYNC));
  std::vector<int16_t> out;
  ASSERT_TRUE(ReadSpeaker(heard, &out));
  size_t loud = 0;
  double hz = LoudFrequency(out, &loud);
  EXPECT_GT(loud, size_t{kVoiceRate / 2}) << "at least half a second of the tone arrived";
  EXPECT_NEAR(1000, hz, 30);

  EXPECT_EQ(S_OK, aClient->Disconnect(DVFLAGS_SYNC));
  EXPECT_TRUE(serverRec.WaitFor(DVMSGID_DELETEVOICEPLAYER, 2));
  server->StopSession(0);
  for (IUnknown* u : {static_cast<IUnknown*>(aClient), static_cast<IUnknown*>(bClient),
                      static_cast<IUnknown*>(server)})
    u->Release();
}

// Voice activation keeps recording through 300 ms of quiet, so a pilot's
// breath between words is not cut: a 200 ms pause is one transmission, a
// 500 ms one two. A louder last word marks the end in the same stream of
// events.
TEST_F(VoiceTest, APauseUnder300msKeepsRecordingALongerOneEndsIt) {
  corvatest::TempDir dir;
  TestPeer a("127.0.161.4");
  ASSERT_EQ(S_OK, a.Host());
  VoiceRecorder serverRec;
  IDirectPlayVoiceServer* server = StartVoiceServer(a, serverRec);
  struct Case {
    double pause;
    size_t starts;  // before the last word
  } cases[] = {{0.2, 1}, {0.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pause);
    const std::string mic = dir.path() + "/words.wav";
    WriteSounds(mic,
                {{1000, 0.4}, {0, c.pause}, {1000, 0.4}, {0, 0.8}, {1000, 0.2, 30000}, {0, 0.6}},
                48000);
    VoiceRecorder rec;
    IDirectPlayVoiceClient* client = MakeVoiceClient(a, rec);
    SetMachineConfig({"", mic, "", ""});
    ASSERT_EQ(S_OK, ConnectVoice(client));
    ASSERT_TRUE(rec.WaitFor(DVMSGID_CONNECTRESULT));
    ASSERT_EQ(S_OK, rec.Of(DVMSGID_CONNECTRESULT).front().hr);
    ASSERT_TRUE(rec.WaitFor(DVMSGID_RECORDSTART, c.starts + 1, 6));
    std::vector<VoiceEvent> starts = rec.Of(DVMSGID_RECORDSTART);
    ASSERT_GT(starts.back().peak, 50u) << "the last word (the sine's RMS is 65 % of full scale)";
    EXPECT_EQ(c.starts + 1, starts.size());
    for (size_t i = 0; i + 1 < starts.size(); ++i) EXPECT_LT(starts[i].peak, 30u) << i;
    EXPECT_EQ(S_OK, client->Disconnect(DVFLAGS_SYNC));
    client->Release();
  }
  server->StopSession(0);
  server->Release();
}

// A FIFO in place of the microphone or speaker file would block its open
// for good, and leaving with it: each is refused with its reason, once, and
// the client leaves at once. A missing microphone is said as such.
TEST_F(VoiceTest, AFifoAsMicOrSpeakerIsRefusedAndLeavingNeverWaits) {
  corvatest::TempDir dir;
  std::string mic = dir.path() + "/mic.wav", speaker = dir.path() + "/speaker.wav";
  ASSERT_TRUE(corvatest::MakeFifo(mic));
  ASSERT_TRUE(corvatest::MakeFifo(speaker));
  TestPeer a("127.0.164.2");
  ASSERT_EQ(S_OK, a.Host());
  VoiceRecorder serverRec, rec;
  IDirectPlayVoiceServer* server = StartVoiceServer(a, serverRec);
  IDirectPlayVoiceClient* client = MakeVoiceClient(a, rec);
  SetMachineConfig({"", mic, speaker, ""});
  ASSERT_EQ(S_OK, ConnectVoice(client));
  ASSERT_TRUE(rec.WaitFor(DVMSGID_DEVICEREFUSED, 2));
  std::set<std::string> said;
  for (auto& e : rec.Of(DVMSGID_DEVICEREFUSED)) said.insert(e.text);
  EXPECT_EQ((std::set<std::string>{"microphone " + mic + ": not a regular file",
                                   "speaker " + speaker + ": not a regular file"}),
            said);
  EXPECT_TRUE(corvatest::ReturnsDespiteFifo(speaker, [&] {
    EXPECT_EQ(S_OK, client->Disconnect(DVFLAGS_SYNC));
  })) << "leaving waited on the FIFO";
  EXPECT_EQ(2u, rec.Of(DVMSGID_DEVICEREFUSED).size()) << "once each";

  SetMachineConfig({"", dir.path() + "/none.wav", "", ""});
  ASSERT_EQ(S_OK, ConnectVoice(client));
  ASSERT_TRUE(rec.WaitFor(DVMSGID_DEVICEREFUSED, 3));
  EXPECT_EQ("microphone " + dir.path() + "/none.wav: no such file",
            rec.Of(DVMSGID_DEVICEREFUSED).back().text);
  EXPECT_EQ(S_OK, client->Disconnect(DVFLAGS_SYNC));
  server->StopSession(0);
  client->Release();
  server->Release();
}

// A server handler that holds each new client until the test lets it go.
std::atomic<bool> g_hold{false};
std::atomic<int> g_holding{0};
HRESULT HoldingServerHandler(void* context, DWORD type, void* message) {
  if (type == DVMSGID_CREATEVOICEPLAYER) {
    ++g_holding;
    for (int i = 0; g_hold && i < 10000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --g_holding;
  }
  return VoiceRecorder::ServerHandler(context, type, message);
}

// Sessions closed again and again, each while a voice handler still runs:
// stopping never waits for the handler, and no thread of theirs is left.
TEST_F(VoiceTest, ClosedSessionsLeaveNoThreadNorWaitForAHandler) {
  const size_t before = ProcessThreads();
  for (int round = 0; round < 4; ++round) {
    TestPeer a("127.0.166.2"), b("127.0.166.3");
    ASSERT_EQ(S_OK, a.Host());
    ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
    VoiceRecorder serverRec, bRec;
    void* o = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlayVoiceServer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IDirectPlayVoiceServer, &o));
    auto* server = static_cast<IDirectPlayVoiceServer*>(o);
    ASSERT_EQ(S_OK, server->Initialize(a.dp(), &HoldingServerHandler, &serverRec, nullptr, 0));
    DVSESSIONDESC desc{36, 0, DVSESSIONTYPE_PEER, DPVCTGUID_TRUESPEECH, 0, 0};
    ASSERT_EQ(S_OK, server->StartSession(&desc, 0));
    IDirectPlayVoiceClient* client = MakeVoiceClient(b, bRec);
    g_hold = true;
    ASSERT_EQ(S_OK, ConnectVoice(client));
    for (int i = 0; g_holding == 0 && i < 5000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(1, g_holding.load()) << "the server's handler holds the client";
    EXPECT_EQ(S_OK, server->StopSession(0));
    EXPECT_EQ(1, g_holding.load()) << "StopSession waited for its handler";
    g_hold = false;
    client->Release();
    server->Release();
  }
  for (int i = 0; ProcessThreads() != before && i < 5000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(before, ProcessThreads());
}

TEST_F(VoiceTest, TheServersHandlerDecidesAndWithoutOneConnectFails) {
  TestPeer a("127.0.162.2"), b("127.0.162.3"), c("127.0.162.4"), d("127.0.162.5");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  VoiceRecorder serverRec, bRec;
  serverRec.admit = static_cast<HRESULT>(0x8015017F);
  IDirectPlayVoiceServer* server = StartVoiceServer(a, serverRec);
  IDirectPlayVoiceClient* bClient = MakeVoiceClient(b, bRec);
  ASSERT_EQ(S_OK, ConnectVoice(bClient));
  ASSERT_TRUE(bRec.WaitFor(DVMSGID_CONNECTRESULT));
  EXPECT_EQ(static_cast<HRESULT>(0x8015017F), bRec.Of(DVMSGID_CONNECTRESULT).front().hr);
  DVID all = 0;
  EXPECT_EQ(DVERR_NOTCONNECTED, bClient->SetTransmitTargets(&all, 1, 0));

  // A session without a voice server.
  ASSERT_EQ(S_OK, c.Host());
  ASSERT_EQ(S_OK, d.ConnectTo(c.ip()));
  VoiceRecorder dRec;
  IDirectPlayVoiceClient* dClient = MakeVoiceClient(d, dRec);
  ASSERT_EQ(S_OK, ConnectVoice(dClient));
  ASSERT_TRUE(dRec.WaitFor(DVMSGID_CONNECTRESULT, 1, 6));
  EXPECT_EQ(DVERR_NOVOICESESSION, dRec.Of(DVMSGID_CONNECTRESULT).front().hr);
  // A client on a peer outside any session cannot connect at all.
  TestPeer e("127.0.162.6");
  VoiceRecorder eRec;
  IDirectPlayVoiceClient* eClient = MakeVoiceClient(e, eRec);
  EXPECT_EQ(DVERR_TRANSPORTNOSESSION, ConnectVoice(eClient));
  for (IUnknown* u : {static_cast<IUnknown*>(bClient), static_cast<IUnknown*>(dClient),
                      static_cast<IUnknown*>(eClient), static_cast<IUnknown*>(server)})
    u->Release();
}

TEST_F(VoiceTest, TheAudioCheckAnswersTheDeviceOrTheConfiguration) {
  struct Case {
    MachineConfig config;
    HRESULT answer;
  } cases[] = {
      {{"", "", "", ""}, DV_FULLDUPLEX},
      {{"", "", "", "half"}, DV_HALFDUPLEX},
      {{"", "", "", "runsetup"}, DVERR_RUNSETUP},
      {{"", "mic.wav", "speaker.wav", "runsetup"}, DV_FULLDUPLEX},  // a device is there
  };
  for (const Case& c : cases) {
    // The configuration is set before the object is made, and the object is made anew for each
    // case, so no answer can carry over from the case before.
    SetMachineConfig(c.config);
    void* o = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlayVoiceTest, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IDirectPlayVoiceTest, &o));
    auto* test = static_cast<IDirectPlayVoiceTest*>(o);
    EXPECT_EQ(c.answer,
              test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture,
                                    nullptr, DVFLAGS_QUERYONLY))
        << c.config.audioSetup;
    test->Release();
  }
}

TEST_F(VoiceTest, TheVoiceHostRoleMovesWithTheSessionHost) {
  TestPeer a("127.0.163.2"), b("127.0.163.3"), c("127.0.163.4");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_EQ(S_OK, c.ConnectTo(a.ip()));
  // C waits until it has heard of three players, itself among them, so the session is complete
  // before voice starts and the host leaves.
  ASSERT_TRUE(c.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  VoiceRecorder aServerRec, aRec, bRec, cRec;
  IDirectPlayVoiceServer* server = StartVoiceServer(a, aServerRec);
  IDirectPlayVoiceClient* aClient = MakeVoiceClient(a, aRec);
  IDirectPlayVoiceClient* bClient = MakeVoiceClient(b, bRec);
  IDirectPlayVoiceClient* cClient = MakeVoiceClient(c, cRec);
  for (auto* client : {aClient, bClient, cClient}) ASSERT_EQ(S_OK, ConnectVoice(client));
  for (auto* rec : {&aRec, &bRec, &cRec}) ASSERT_TRUE(rec->WaitFor(DVMSGID_CONNECTRESULT));
  // B's id is kept as the expected new host for both remaining peers.
  DVID bId = b.id();

  // The host goes without a word from its voice objects.
  server->Release();
  aClient->Release();
  a.dp()->Close(0);
  // B is asked to supply a handler for its new server, then both peers learn of the move. Only B's
  // message carries a server object, and C must not get a LOCALHOSTSETUP.
  ASSERT_TRUE(bRec.WaitFor(DVMSGID_LOCALHOSTSETUP));
  ASSERT_TRUE(bRec.WaitFor(DVMSGID_HOSTMIGRATED));
  ASSERT_TRUE(cRec.WaitFor(DVMSGID_HOSTMIGRATED));
  EXPECT_EQ(bId, bRec.Of(DVMSGID_HOSTMIGRATED).front().player);
  EXPECT_TRUE(bRec.Of(DVMSGID_HOSTMIGRATED).front().withServer);
  EXPECT_EQ(bId, cRec.Of(DVMSGID_HOSTMIGRATED).front().player);
  EXPECT_FALSE(cRec.Of(DVMSGID_HOSTMIGRATED).front().withServer);
  EXPECT_TRUE(cRec.Of(DVMSGID_LOCALHOSTSETUP).empty());
  // The new server's handler (the one LOCALHOSTSETUP named) admits both again.
  EXPECT_TRUE(bRec.WaitFor(DVMSGID_CREATEVOICEPLAYER, 2));
  // C was admitted again by the new server without a new connect, so its recorder still holds the
  // single result from the start.
  EXPECT_EQ(1u, cRec.Of(DVMSGID_CONNECTRESULT).size()) << "no second connect result";
  bClient->Release();
  cClient->Release();
}

}  // namespace
}  // namespace dptest
