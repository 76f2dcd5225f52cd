// The server's control lines, delivered to a plug-in connected to a scripted
// loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "atc/ATC.h"
#include "atc/Radio.h"
#include "net/Identity.h"
#include "net/PositionReport.h"
#include "net/Resolver.h"
#include "net/Connection.h"
#include "net/Socket.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "traffic/PilotList.h"

namespace {

using Kind = flyhost::OutputEvent::Kind;

// Each test starts connected to the scripted server as "ME". It hands lines to the client with
// Deliver, then looks at the history, the recorded host outputs and the lines the server got. Most
// checks compare with a count taken just before the line, so what came earlier in the test does
// not matter.
class ControlRepliesTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    ConnectAs("ME");
    // The first alert of each kind only loads its sound: load them now so
    // that every alert of a handler is heard.
    PersonalAlert();
    PlayAttentionSound();
  }

  // Counts over the whole recording, so callers take a count before the line and look at the
  // difference. The file name must match in full: "MYATTN.WAV" does not count as "ATTN.WAV".
  int Sounds(const std::string& file) {
    int n = 0;
    for (const std::string& s : Outputs(Kind::Sound)) n += s == file;
    return n;
  }
  // Waits for a line the client sends after everything it queued before.
  std::vector<std::string> LinesAfterFlush() {
    // The number makes every marker new, so the pong of an earlier flush cannot end a later wait.
    // The first call sends "$PIFLUSH:ME:1" and waits for "$POME:FLUSH:1".
    std::string marker = "$POME:FLUSH:" + std::to_string(++marks_);
    Deliver(("$PIFLUSH:ME:" + std::to_string(marks_)).c_str());
    EXPECT_TRUE(server().WaitForLine(marker, 5000)) << marker;
    // The flush pongs are in this list too, so a test that collects "$PO" lines has to leave them
    // out.
    return server().Lines();
  }
  int CountWithPrefix(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : LinesAfterFlush()) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  int marks_ = 0;
};

// The code is read as a number: "002" gives the text of code 2. Codes without a text of their own,
// such as 14 and -3, are written out with the number, while 9 passes in silence. Code 0 writes an
// empty line, which is not the same as writing none: the table has "" for the one and null for the
// other.
TEST_F(ControlRepliesTest, ErrorCodesWriteTheirTextAndAlert) {
  struct Case {
    const char* code;
    const char* line;  // null: nothing written
    bool alert;
  } cases[] = {
      {"1", "Error: Callsign in use", true},
      {"002", "Error: Invalid Callsign", true},
      {"0", "", true},
      {"5", "Warning: Invalid Source Callsign", true},
      {"13", "ID / Password currently suspended", true},
      {"12", "Too many client connected", true},
      {"14", "Unknown server error 14", true},
      {"-3", "Unknown server error -3", true},
      {"9", nullptr, false},
  };
  for (const Case& c : cases) {
    size_t lines = History().size();
    int alerts = Sounds("MYATTN.WAV");
    Deliver((std::string("$ERSERVER:ME:") + c.code + "::").c_str());
    if (c.line) {
      // Without the extra line, LastHistoryLine would show the text of an earlier case, so the
      // count is asserted first. For code 0 the count is also what tells an empty line from no
      // line.
      ASSERT_EQ(lines + 1, History().size()) << "code " << c.code;
      EXPECT_EQ(c.line, LastHistoryLine()) << "code " << c.code;
    } else {
      EXPECT_EQ(lines, History().size()) << "code " << c.code;
    }
    EXPECT_EQ(alerts + (c.alert ? 1 : 0), Sounds("MYATTN.WAV")) << "code " << c.code;
  }
}

// Code 4 brings back the client's own last line and plays no alert. The ping makes that line a
// known one: the client answers it with "$POME:ABC123:77", which is kept in `ping` and expected in
// the history.
TEST_F(ControlRepliesTest, ErrorCode4ShowsTheLastSentLine) {
  std::string ping;
  Deliver("$PIABC123:ME:77");
  ASSERT_TRUE(server().WaitForLine("$POME:ABC123:77", 5000, &ping));
  // The sender notes the line just after writing it.
  for (int i = 0; i < 200 && ping != g_pSender->LastLine().Text(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int alerts = Sounds("MYATTN.WAV");
  // The text after the code, "$PO:bad", must not be what the history shows.
  Deliver("$ERSERVER:ME:4:$PO:bad");
  EXPECT_EQ(ping, LastHistoryLine());
  EXPECT_EQ(alerts, Sounds("MYATTN.WAV"));
}

// The line ends after the addressee, so there is no code field to read. The handler has to note
// that in the history.
TEST_F(ControlRepliesTest, ShortErrorLineWritesTheFailureLine) {
  Deliver("$ERSERVER:ME");
  EXPECT_EQ("handleER - Corvalink: Exception caught. Notify author.", LastHistoryLine());
}

// A ping counts as ours when addressed to "ME", "*" or "*P"; "me" does not, since case matters.
// The data must be one field or three, and goes back unchanged to the sender: "10:20:30" from
// ABC123 returns as "$POME:ABC123:10:20:30". Two fields or none give the failure line and no pong.
TEST_F(ControlRepliesTest, PingsAddressedToUsAreAnswered) {
  struct Case {
    const char* line;
    const char* answer;  // null: no answer, no history line
    const char* history;
  } cases[] = {
      {"$PIABC123:ME:123", "$POME:ABC123:123", "PONG Sent"},
      {"$PIABC123:*:10:20:30", "$POME:ABC123:10:20:30", "PONG Sent"},
      {"$PIDEF456:*P:x", "$POME:DEF456:x", "PONG Sent"},
      {"$PIABC123:OTHER:1", nullptr, nullptr},
      {"$PIABC123:me:1", nullptr, nullptr},
      {"$PIABC123:ME:1:2", nullptr, "****> handlePI - Corvalink: Exception caught. Notify author."},
      {"$PIABC123:ME", nullptr, "****> handlePI - Corvalink: Exception caught. Notify author."},
  };
  for (const Case& c : cases) {
    size_t lines = History().size();
    Deliver(c.line);
    if (c.history) {
      EXPECT_EQ(c.history, LastHistoryLine()) << c.line;
    } else {
      EXPECT_EQ(lines, History().size()) << c.line;
    }
  }
  // The pongs are compared as one list at the end, after a flush, so a pong to a line that should
  // get none would show up here as well as a missing one.
  std::vector<std::string> pongs;
  for (const std::string& l : LinesAfterFlush())
    if (l.compare(0, 3, "$PO") == 0 && l.find("FLUSH") == std::string::npos) pongs.push_back(l);
  EXPECT_EQ(
      (std::vector<std::string>{"$POME:ABC123:123", "$POME:ABC123:10:20:30", "$POME:DEF456:x"}),
      pongs);
}

// A pong with three data fields carries a local time as hour, minute and second, and the client
// reports how long ago that was. With the clock at 14:30:07 the test sends 14:30:05 and expects 2
// seconds.
TEST_F(ControlRepliesTest, PongTwoSecondsOldAfterAReport) {
  handlePositionUpdate();  // leaves the shared number format at "%.0f"
  // Stay clear of a second boundary (and of midnight) while the line is made.
  for (;;) {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    int secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The first half of a second leaves about 500 ms to deliver the line before the clock moves on
    // and the answer becomes 3. From the fifth second of the day on, two seconds earlier is still
    // the same day; at 00:00:01 it would be 23:59:59.
    if (ms % 1000 < 500 && secondOfDay >= 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::time_t then = std::time(nullptr) - 2;
  std::tm local{};
  localtime_r(&then, &local);
  // The parts carry no leading zeros: five past nine and three seconds goes out as "9:5:3".
  std::string line = "$POABC123:ME:" + std::to_string(local.tm_hour) + ":" +
                     std::to_string(local.tm_min) + ":" + std::to_string(local.tm_sec);
  Deliver(line.c_str());
  EXPECT_EQ("2 seconds to receive PONG", LastHistoryLine());
}

// The number of fields after the addressee decides: one gives a history line and a sound, two or
// none a notice without a sound. Unlike a ping, a pong to "*" is ignored. With no addressee at all
// the handler writes its failure line.
TEST_F(ControlRepliesTest, PongVariants) {
  struct Case {
    const char* line;
    const char* history;  // null: no history line
    const char* notice;   // null: no notice
    bool sound;
  } cases[] = {
      {"$POABC123:ME:12", "Receiver ABC123 is running FS2000. PING reply is buggy there.", nullptr,
       true},
      {"$POABC123:ME:12:13", nullptr,
       "Corvalink for FS2000 is BUGGY! Can't respond to PING properly.", false},
      {"$POABC123:ME", nullptr, "Corvalink for FS2000 is BUGGY! Can't respond to PING properly.",
       false},
      {"$POABC123:OTHER:12", nullptr, nullptr, false},
      {"$POABC123:*:12", nullptr, nullptr, false},
      {"$POABC123", "****> handlePO - Corvalink: Exception caught. Notify author.", nullptr, false},
  };
  for (const Case& c : cases) {
    size_t lines = History().size();
    size_t notices = Outputs(Kind::Notice).size();
    int sounds = Sounds("ATTN.WAV");
    Deliver(c.line);
    if (c.history) {
      ASSERT_EQ(lines + 1, History().size()) << c.line;
      EXPECT_EQ(c.history, LastHistoryLine()) << c.line;
    } else {
      EXPECT_EQ(lines, History().size()) << c.line;
    }
    auto shown = Outputs(Kind::Notice);
    if (c.notice) {
      ASSERT_EQ(notices + 1, shown.size()) << c.line;
      EXPECT_EQ(c.notice, shown.back()) << c.line;
      // The level is read from the last output event of any kind, so the notice has to be the last
      // thing the handler puts out.
      EXPECT_EQ(2, host().output.Events().back().level) << c.line;
    } else {
      EXPECT_EQ(notices, shown.size()) << c.line;
    }
    EXPECT_EQ(sounds + (c.sound ? 1 : 0), Sounds("ATTN.WAV")) << c.line;
  }
}

TEST_F(ControlRepliesTest, InfoQueryToAllIsAnsweredWithIdentity) {
  CopyField(g_identity.user, "812345");
  CopyField(g_identity.firstName, "Anna");
  CopyField(g_identity.lastName, "Berg");
  // The query to OTHER goes first, so a wrong answer to it would already be among the lines when
  // they are counted below.
  Deliver("$CQSERVER:OTHER:INF");
  Deliver("$CQSERVER:*:INF");
  std::string answer;
  ASSERT_TRUE(server().WaitForLine("#TM", 5000, &answer));
  std::smatch m;
  // The name after "IP=" may be anything without blanks, but the address in brackets must be four
  // numbers. Each is a group of its own, which makes m[2] the first of them.
  ASSERT_TRUE(std::regex_match(
      answer, m,
      std::regex(
          R"(#TMME:SERVER:PID= 812345 V3\.1 IP=(\S+) \((\d+)\.(\d+)\.(\d+)\.(\d+)\) FSVER=Fly!2 \(Anna Berg\))")))
      << answer;
  EXPECT_EQ("127", m[2].str()) << answer;  // a loopback connection
  EXPECT_EQ(1, CountWithPrefix("#TM"));    // the one to OTHER got none
}

// A resolver that answers only when the test lets it (at most 5 s); the
// system's is back once it goes.
struct SlowResolver {
  SlowResolver() {
    std::lock_guard<std::mutex> lock(mutex);
    released = answered = false;
    g_lookUpName = &LookUpName;
  }
  ~SlowResolver() {
    Release();
    g_lookUpName = previous;
  }
  std::string (*const previous)(in_addr) = g_lookUpName;
  static std::mutex mutex;
  static std::condition_variable changed;
  static bool released, answered;
  static std::string LookUpName(in_addr) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [] { return released; });
    answered = true;
    changed.notify_all();
    return "slow.example";
  }
  static void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  static bool WaitUntilAnswered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [] { return answered; });
  }
};
std::mutex SlowResolver::mutex;
std::condition_variable SlowResolver::changed;
bool SlowResolver::released = false, SlowResolver::answered = false;

TEST_F(ControlRepliesTest, InfoAnswersNeverWaitForTheNameLookUp) {
  Disconnect();
  SlowResolver resolver;
  ConnectAs("ME");
  Deliver("$CQSERVER:*:INF");
  std::string first;
  ASSERT_TRUE(server().WaitForLine("#TM", 5000, &first));
  {
    std::lock_guard<std::mutex> lock(SlowResolver::mutex);
    EXPECT_FALSE(SlowResolver::answered) << "the answer waited for the resolver";
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first, m, std::regex(R"(IP=(\S+) \((\S+)\))"))) << first;
  EXPECT_EQ(m[2].str(), m[1].str()) << "the numbers stand for the name meanwhile";
  SlowResolver::Release();
  ASSERT_TRUE(SlowResolver::WaitUntilAnswered());
  for (int i = 0; i < 500 && LocalHostName() != "slow.example"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  size_t seen = server().LineCount();
  Deliver("$CQSERVER:*:INF");
  std::string second;
  ASSERT_TRUE(server().WaitForLine("#TM", 5000, &second, seen));
  EXPECT_NE(std::string::npos, second.find("IP=slow.example (" + m[2].str() + ")")) << second;
}

TEST_F(ControlRepliesTest, ColonsInTheIdentityDoNotShiftTheInfoFields) {
  CopyField(g_identity.user, "81:23");
  CopyField(g_identity.firstName, "An:na");
  CopyField(g_identity.lastName, "Berg:");
  Deliver("$CQSERVER:*:INF");
  std::string answer;
  ASSERT_TRUE(server().WaitForLine("#TM", 5000, &answer));
  EXPECT_EQ(2, std::count(answer.begin(), answer.end(), ':')) << answer;
  EXPECT_EQ(0u, answer.find("#TMME:SERVER:PID= 81 23 V3.1 IP=")) << answer;
  EXPECT_NE(std::string::npos, answer.find("FSVER=Fly!2 (An na Berg )")) << answer;
}

TEST_F(ControlRepliesTest, ComQueryAnswersTheCom1Frequency) {
  SetCom1(121.5f);
  Deliver("$CQSERVER:ME:C?");
  Deliver("$CQSERVER:*P:C?");
  Deliver("$CQSERVER:OTHER:C?");
  Deliver("$CQSERVER:ME:RN");
  auto lines = LinesAfterFlush();
  std::vector<std::string> answers;
  for (const std::string& l : lines)
    if (l.compare(0, 3, "$CR") == 0) answers.push_back(l);
  EXPECT_EQ((std::vector<std::string>{"$CRME:SERVER:C?:121.500", "$CRME:SERVER:C?:121.500"}),
            answers);
  Deliver("$CQSERVER:ME");
  EXPECT_EQ("*****> handleCQ - Corvalink: Exception caught. Notify author.", LastHistoryLine());
}

// A removal must name our callsign: "*" is not enough, though pings and info queries accept it.
// The one that does drops socket and sender, and the server sees the connection close.
TEST_F(ControlRepliesTest, RemovalOnlyForUs) {
  size_t lines = History().size();
  Deliver("$!!SERVER:OTHER:bye");
  Deliver("$!!SERVER:*:bye");
  EXPECT_TRUE(g_pSocket != nullptr);
  EXPECT_EQ(lines, History().size());

  int sounds = Sounds("ATTN.WAV");
  Deliver("$!!SERVER:ME:Too many errors");
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_TRUE(g_pSender == nullptr);
  EXPECT_EQ("You have been removed by: Too many errors", LastHistoryLine());
  EXPECT_EQ(sounds + 1, Sounds("ATTN.WAV"));
  EXPECT_TRUE(server().WaitForDisconnect(0, 5000));
}

// A removal leaves nothing of the connection behind: like the pilot's own
// disconnect it takes the traffic and the controllers with it, and says why.
TEST_F(ControlRepliesTest, RemovalClearsTrafficAndControllersAndSaysSo) {
  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      {"$!!SERVER:ME:Too many errors", "You have been removed by: Too many errors"},
      {"$!!SUP1:ME", "You have been removed by: SUP1"},  // no reason field
  };
  for (const Case& c : cases) {
    // The first case uses the connection made by SetUp. Its removal closes that one, so the second
    // case has to connect again.
    if (!g_pSocket) ConnectAs("ME");
    // Limit and own position are set before the report, so that the reported pilot gets an
    // aircraft in the world. The asserts below make sure that pilot, controller and aircraft
    // exist, or finding them gone later would prove nothing.
    g_pluginState.trafficDistanceLimit = 100;
    g_flyParameters.position = host().world.User().position;
    Deliver("@N:ABC123:1200:1:50.03330:8.57060:3500:120:1024:0");
    Deliver("%EDDF_TWR:19900:4:50:3:50.03:8.57:364");
    ASSERT_EQ(1, g_pilotList.Count()) << c.line;
    ASSERT_TRUE(g_atcList.FindATC("EDDF_TWR")) << c.line;
    ASSERT_EQ(1u, host().world.Traffic().size()) << c.line;
    int sounds = Sounds("ATTN.WAV");
    Deliver(c.line);
    EXPECT_TRUE(g_pSocket == nullptr) << c.line;
    EXPECT_EQ(0, g_pilotList.Count()) << c.line;
    EXPECT_FALSE(g_atcList.FindATC("EDDF_TWR")) << c.line;
    EXPECT_TRUE(host().world.Traffic().empty()) << "no aircraft frozen in the world: " << c.line;
    auto lines = History();
    EXPECT_EQ(c.said, lines.back());
    // The disconnect is noted first and the reason after it, so the reason ends up as the last
    // line.
    EXPECT_EQ("Disconnected from standard network", lines[lines.size() - 2]) << c.line;
    EXPECT_EQ(sounds + 1, Sounds("ATTN.WAV")) << c.line;
  }
}

}  // namespace
