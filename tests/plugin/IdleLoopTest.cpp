// The idle loop's order, timers and fences, with the subsystem steps
// replaced by recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "p2p/P2PSession.h"
#include "frame/IdleLoop.h"
#include "plugin/PluginState.h"
#include "text/CTextString.h"
#include "tests/support/PluginFixture.h"

namespace {

// Swaps the idle loop's step table for fakes that log their names, calls Idle with chosen frame
// times and compares which steps ran and in what order. The fakes capture nothing and reach their
// state through the global f, which SetUp points at the fixture's own Fakes. Tests steer the loop
// through these flags and by writing the countdowns in g_pluginState. The step named in failing
// throws, which shows whether the rest of the frame survives.
struct Fakes {
  bool active = false, exists = false, connected = false, pending = false, lost = false;
  std::vector<std::string> calls;
  std::string failing;  // the step that throws
  // Up by one for a lock, down by one for an unlock: 0 after a frame means balanced, and a second
  // unlock would show as -1.
  int lockDepth = 0;
  bool metarWaiting = false;
  int waiting = 0;          // incoming lines; each call of the dispatcher takes one
  uint32_t connection = 0;  // the connection's number
};
Fakes* f = nullptr;

// Logs before it throws, so a failing step still counts as called.
void Call(const char* name) {
  f->calls.push_back(name);
  if (f->failing == name) throw std::runtime_error(name);
}

// Only steps that go through Call appear in the log. The state queries, the lock pair and
// pollConnection leave no entry, so the expected lists in the tests omit them.
IdleSteps MakeFakeSteps() {
  IdleSteps s{};
  s.p2pActive = [] { return f->active; };
  s.p2pWhatsNew = [] { Call("whatsNew"); };
  s.p2pSendPosition = [] { Call("sendPosition"); };
  s.p2pLock = [] { f->lockDepth++; };
  s.p2pUnlock = [] { f->lockDepth--; };
  s.p2pAircraftPending = [] { return f->pending; };
  s.p2pClearAircraftPending = [] { f->pending = false; };
  s.p2pCreateNewPlayerAircraft = [] { Call("createAircraft"); };
  s.pollConnection = [] {};
  s.connectionExists = [] { return f->exists; };
  s.connected = [] { return f->connected; };
  s.connectionLost = [] { return f->lost; };
  s.connectionNumber = [] { return f->connection; };
  // Clears the flags as a real disconnect would, so that the next frame finds no connection and
  // does not disconnect again.
  s.disconnectFromNetwork = [] {
    Call("disconnect");
    f->exists = f->connected = f->lost = false;
  };
  // Takes at most one waiting line per call. It is logged even when none waits, which is why
  // "incoming" appears in ordinary connected frames.
  s.handleIncomingMessage = [] {
    Call("incoming");
    if (f->waiting > 0) f->waiting--;
  };
  s.incomingWaiting = [] { return f->waiting > 0; };
  s.trackComFrequency = [] {
    Call("trackCom");
    return 0.0f;
  };
  s.updateFlyParameters = [] { Call("updateFly"); };
  s.handlePositionUpdate = [] { Call("position"); };
  s.destroyStationFinder = [] { Call("destroyFinder"); };
  // Only a METAR request without a station gets the expected name; other arguments are logged as
  // "otherWeather" and fail the counts.
  s.requestWeather = [](bool metar, const char* station) {
    Call(metar && !station ? "serverMetar" : "otherWeather");
  };
  s.startMetarDownload = [](const char* station) { Call(station ? "download" : "webMetar"); };
  // Hands the report over once: the flag is cleared as it is read, so the next frame gets false.
  s.takeDownloadedMetar = [](CTextString&) {
    bool waiting = f->metarWaiting;
    f->metarWaiting = false;
    return waiting;
  };
  s.processMetar = [](CTextString&) { Call("processMetar"); };
  return s;
}

class IdleLoopTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    f = &fakes;
    // Saved before the fakes go in. TearDown puts the real steps back before it clears f, since
    // the fakes dereference f, and before the base class shuts the plug-in down.
    saved = g_idleSteps;
    g_idleSteps = MakeFakeSteps();
  }
  void TearDown() override {
    g_idleSteps = saved;
    f = nullptr;
    PluginFixture::TearDown();
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (auto& c : fakes.calls) n += c == name;
    return n;
  }
  // Calls Idle about seconds / step times. The half step in the limit keeps rounding errors in t
  // from adding or dropping a frame: Run(9.9f, 0.1f) stops at 9.85 and so makes 99 calls.
  void Run(float seconds, float step) {
    for (float t = 0; t < seconds - step / 2; t += step) Idle(step);
  }

  Fakes fakes;
  IdleSteps saved;
};

}  // namespace

TEST_F(IdleLoopTest, NothingRunsUntilTheMainWindowIsOpen) {
  // Everything is switched on and 1000 seconds would run out the timers, so only the closed window
  // can hold the steps back.
  fakes.active = fakes.exists = fakes.connected = true;
  fakes.metarWaiting = true;
  Idle(1000);
  EXPECT_TRUE(fakes.calls.empty());
  ChoosePluginMenu();
  Event(FourCC("cvMN"), FourCC("clos"), FourCC("clos"));
  Idle(1000);
  EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(IdleLoopTest, ConnectedFrameOrderAndTheStrictPositionCountdown) {
  fakes.exists = fakes.connected = true;
  ChoosePluginMenu();
  // The countdown starts at 5, and a report needs it below 0. The extra 0.01 in the next frame
  // brings it there.
  Idle(5.0f);  // exactly 0 left: no report yet
  EXPECT_EQ((std::vector<std::string>{"incoming", "trackCom"}), fakes.calls);
  fakes.calls.clear();
  Idle(0.01f);
  EXPECT_EQ((std::vector<std::string>{"incoming", "trackCom", "updateFly", "position"}),
            fakes.calls);
  EXPECT_FLOAT_EQ(5.0f, g_pluginState.positionCountdown) << "set back to 5, not raised by 5";
}

TEST_F(IdleLoopTest, ReportStillGoesOutWhenTheRefreshFails) {
  fakes.exists = fakes.connected = true;
  fakes.failing = "updateFly";
  ChoosePluginMenu();
  // 5.5 seconds take the countdown past 0. The refresh and the report are fenced separately, so
  // the report follows although the refresh threw.
  Idle(5.5f);
  EXPECT_EQ(1, Count("position"));
  EXPECT_EQ("****> UpdateFlyParameters - Corvalink: Exception caught.", LastHistoryLine());
}

TEST_F(IdleLoopTest, EachFenceWritesItsLineAndTheFrameGoesOn) {
  struct Case {
    const char* failing;
    const char* line;
    const char* stillCalled;
  };
  // stillCalled names a step that runs later in the same frame than the failing one.
  const Case cases[] = {
      {"incoming", "****> handleIncomingMessage - Corvalink: Exception caught.", "position"},
      {"position", "****> handlePositionUpdate - Corvalink: Exception caught.", "processMetar"},
      {"serverMetar", "****> handleWeatherRequest - Corvalink: Exception caught.", "processMetar"},
  };
  fakes.exists = fakes.connected = true;
  ChoosePluginMenu();
  for (const Case& c : cases) {
    fakes.calls.clear();
    fakes.failing = c.failing;
    fakes.metarWaiting = true;
    // Both countdowns are already below 0, so that the report and the weather request fall due in
    // the one short frame.
    g_pluginState.positionCountdown = -1;
    g_pluginState.weatherCountdown = -1;
    Idle(0.01f);
    EXPECT_EQ(c.line, LastHistoryLine()) << c.failing;
    EXPECT_EQ(1, Count(c.stillCalled)) << c.failing;
  }
}

TEST_F(IdleLoopTest, PeerStepFiresAtExactlyZeroAndSurvivesFailures) {
  fakes.active = true;
  fakes.pending = true;
  fakes.failing = "whatsNew";
  ChoosePluginMenu();
  g_pluginState.peerSendCountdown = 0.25f;
  Idle(0.25f);
  EXPECT_EQ((std::vector<std::string>{"whatsNew", "sendPosition", "createAircraft"}), fakes.calls);
  EXPECT_EQ("****> g_pDPPlayerList->DLLIdleWhatsNew( ) - Exception caught !", LastHistoryLine());
  EXPECT_FLOAT_EQ(0.15f, g_pluginState.peerSendCountdown) << "the session's 150 ms";
  EXPECT_EQ(0, fakes.lockDepth);
}

TEST_F(IdleLoopTest, AFailedBuildClearsPendingAndReleasesTheLockOnce) {
  fakes.active = true;
  fakes.pending = true;
  fakes.failing = "createAircraft";
  ChoosePluginMenu();
  g_pluginState.peerSendCountdown = 0;
  Idle(0.01f);
  EXPECT_FALSE(fakes.pending);
  EXPECT_EQ(0, fakes.lockDepth);
  EXPECT_EQ(1,
            HistoryCount("****> g_pDPPlayerList->CreateNewPlayerAircraft( ) - Exception caught !"));
  fakes.calls.clear();
  g_pluginState.peerSendCountdown = 0;
  Idle(0.01f);
  EXPECT_EQ(0, Count("createAircraft")) << "nothing pending any more";
}

TEST_F(IdleLoopTest, WebWeatherAfterTenSecondsThenEveryFiveMinutes) {
  ChoosePluginMenu();
  // 9.9 of the first 10 seconds; the next two frames pass the mark. After that request 299 seconds
  // are still too few, and 2 more go past 300.
  Run(9.9f, 0.1f);
  EXPECT_EQ(0, Count("webMetar"));
  Run(0.2f, 0.1f);
  EXPECT_EQ(1, Count("webMetar"));
  EXPECT_EQ(1, Count("destroyFinder"));
  Run(299.0f, 1.0f);
  EXPECT_EQ(1, Count("webMetar"));
  Run(2.0f, 1.0f);
  EXPECT_EQ(2, Count("webMetar"));

  // Switched off, the loop neither requests weather in 1000 seconds nor counts down, so the time
  // left is kept.
  g_pluginState.autoWeather = 0;
  float before = g_pluginState.weatherCountdown;
  Run(1000.0f, 10.0f);
  EXPECT_EQ(2, Count("webMetar"));
  EXPECT_FLOAT_EQ(before, g_pluginState.weatherCountdown) << "the countdown stops too";
}

TEST_F(IdleLoopTest, ServerWeatherAfterTenSecondsAndNoneOffline) {
  fakes.exists = true;  // a connection object that is not connected yet
  ChoosePluginMenu();
  Run(20.0f, 1.0f);
  EXPECT_EQ(0, Count("serverMetar"));
  EXPECT_EQ(0, Count("webMetar"));
  fakes.connected = true;
  Idle(0.5f);
  EXPECT_EQ(1, Count("serverMetar"));
  Run(299.0f, 1.0f);
  EXPECT_EQ(1, Count("serverMetar"));
  Run(2.0f, 1.0f);
  EXPECT_EQ(2, Count("serverMetar"));
}

TEST_F(IdleLoopTest, ReopeningSetsTheWeatherCountdownBackToTen) {
  ChoosePluginMenu();
  // Leaves 2 of the 10 seconds; reopening must start again from 10 and not go on from there.
  Run(8.0f, 1.0f);
  Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  ChoosePluginMenu();
  EXPECT_FLOAT_EQ(10.0f, g_pluginState.weatherCountdown);
}

TEST_F(IdleLoopTest, DownloadedMetarIsHandedOverOnTheHostThread) {
  ChoosePluginMenu();
  fakes.metarWaiting = true;
  Idle(0.01f);
  // The second frame finds the report already taken, so it is processed once.
  Idle(0.01f);
  EXPECT_EQ(1, Count("processMetar"));
}

TEST_F(IdleLoopTest, ALostConnectionEndsAfterItsLastLinesAreHandled) {
  fakes.exists = fakes.connected = true;
  ChoosePluginMenu();
  Idle(0.01f);
  EXPECT_EQ(1, Count("incoming"));
  fakes.lost = true;
  fakes.waiting = 2;  // received before the end of the stream
  fakes.calls.clear();
  Idle(0.01f);
  EXPECT_EQ((std::vector<std::string>{"incoming"}), fakes.calls)
      << "a line still waits: no report, no disconnect yet";
  Idle(0.01f);
  EXPECT_EQ((std::vector<std::string>{"incoming", "incoming", "disconnect"}), fakes.calls);
  EXPECT_EQ("Connection to the server was lost", LastHistoryLine());
  Idle(0.01f);
  EXPECT_EQ(1, Count("disconnect")) << "once";
}

TEST_F(IdleLoopTest, ANewConnectionReportsAtOnceThenEveryFiveSeconds) {
  fakes.exists = fakes.connected = true;
  ChoosePluginMenu();
  g_pluginState.weatherCountdown = 1000;
  Idle(0.01f);
  EXPECT_EQ(0, Count("updateFly"));
  for (uint32_t connection : {1u, 2u}) {
    fakes.connection = connection;
    g_pluginState.positionCountdown = 3.0f;  // as the last connection left it
    fakes.calls.clear();
    Idle(0.01f);
    EXPECT_EQ((std::vector<std::string>{"updateFly", "position", "incoming", "trackCom"}),
              fakes.calls)
        << "the own state read and reported before anything is handled";
    EXPECT_FLOAT_EQ(5.0f, g_pluginState.positionCountdown);
    fakes.calls.clear();
    Idle(5.0f);  // exactly 0 left: not yet
    EXPECT_EQ((std::vector<std::string>{"incoming", "trackCom"}), fakes.calls);
    Idle(0.01f);
    EXPECT_EQ(1, Count("position"));
  }
}
