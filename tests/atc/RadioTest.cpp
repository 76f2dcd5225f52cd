// The own aircraft's state, COM 1 tracking and tuning, read from and written
// to the real host.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/Radio.h"
#include "net/Identity.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PluginFixture.h"
#include "text/CTextString.h"

namespace {

// Rounding and the controller list are checked alone first, then the radio code is driven through
// the host's user aircraft. The fixture tests write COM 1 there, call TrackComFrequency() or
// TuneATC(), and read the outcome from the history, g_atcWindow, the main window's controls and
// the radio itself. Tests about dialling first let tracking see one frequency, because a tuning
// follows from a change and not from a value. The connected tests add a server, and the lines it
// received show how many ATIS requests the tunings caused.
constexpr uint32_t kMain = FourCC("cvMN");

// The record is allocated with new and meant for AddATC(). For a callsign already listed AddATC()
// returns the older record and does not keep this one, so go on with the pointer AddATC() returns.
CATC* NewController(const char* callsign, float frequency) {
  CATC* record = new CATC;
  record->SetCallsign(callsign);
  record->frequency = frequency;
  record->countdown = 12;
  return record;
}

// The frequency is passed as text with three decimals, as the history shows it: "122.800", not
// "122.8". Tests compare the whole line, so it must match to the last character.
std::string SwitchLine(const char* callsign, const char* frequency) {
  return std::string("====> switched to ") + callsign + " on " + frequency + " (expect ATIS)";
}

// -2.5 must become -3, where rounding to even would give -2. The float inputs are slightly off
// their decimal value: 118.025f is about 118.0250015 and goes up to 118.03, while 122.8f is about
// 122.800003 and must come back as the double 122.8.
TEST(RoundTo, HalvesGoAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {-0.125, 2, -0.13},   {0.124, 2, 0.12},      {122.8049, 2, 122.8},
      {0.125, 2, 0.13},     {118.025f, 2, 118.03}, {122.8f, 2, 122.8},
      {-2.5, 0, -3},        {2.49, 0, 2},          {0, 2, 0},
      {121.4999, 3, 121.5}, {7.0, 2, 7.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.expected, RoundTo(c.value, c.decimals))
        << c.value << " to " << c.decimals << " decimals";
}

// The lookup by frequency gives the first listed, as a walk of the list
// would, through removals and frequency changes; exact equality, so both
// zeros are one frequency and NaN none.
TEST(ATCList, FrequencyLookupFollowsRemovalsAndChanges) {
  auto list = std::make_unique<CATCList>();
  CATC* a = list->AddATC(NewController("A_TWR", 119.9f));
  CATC* b = list->AddATC(NewController("B_GND", 121.9f));
  CATC* c = list->AddATC(NewController("C_APP", 119.9f));
  CATC* d = list->AddATC(NewController("D_DEL", 0.0f));
  EXPECT_EQ(a, list->FindATCByFrequency(119.9f));
  EXPECT_EQ(d, list->FindATCByFrequency(-0.0f));
  EXPECT_EQ(nullptr, list->FindATCByFrequency(std::nanf("")));
  // With A gone, the next record on 119.9 in list order is C. A lookup that remembered just one
  // record per frequency would find nothing here.
  list->RemoveATC("A_TWR");
  EXPECT_EQ(c, list->FindATCByFrequency(119.9f));
  list->AddATC(NewController("B_GND", 119.9f));  // B keeps its place, before C
  // B has left 121.9 for 119.9, so its old frequency must no longer lead to it.
  EXPECT_EQ(nullptr, list->FindATCByFrequency(121.9f));
  EXPECT_EQ(b, list->FindATCByFrequency(119.9f));
  // B and C are both on 119.9 by now, so this one call takes out two neighbours. D is left and
  // moves up from index 2 to index 0.
  list->RemoveWhere(0, [](const CATC* r) { return r->frequency == 119.9f; });
  EXPECT_EQ(nullptr, list->FindATCByFrequency(119.9f));
  ASSERT_EQ(1, list->Count());
  EXPECT_EQ(0, list->IndexOf(d));
}

TEST(ATCList, ArrivalOrderKeyedByCallsign) {
  auto list = std::make_unique<CATCList>();
  CATC* tower = list->AddATC(NewController("EDDF_TWR", 119.9f));
  list->AddATC(NewController("EDDF_GND", 121.9f));
  list->AddATC(NewController("EDDF_APP", 119.9f));
  // A known callsign only brings its frequency; the new record is not kept.
  EXPECT_EQ(tower, list->AddATC(NewController("EDDF_TWR", 118.5f)));
  EXPECT_EQ(nullptr, list->AddATC(nullptr));
  ASSERT_EQ(3, list->Count());
  EXPECT_FLOAT_EQ(118.5f, tower->frequency);
  EXPECT_EQ(nullptr, list->FindATC("eddf_twr"));  // case matters
  // The tower has moved to 118.5, so the first record still on 119.9 is EDDF_APP at index 2.
  EXPECT_EQ(list->At(2), list->FindATCByFrequency(119.9f));
  list->AddATC(NewController("EDDF_DEL", 121.9f));
  EXPECT_EQ(list->At(1), list->FindATCByFrequency(121.9f));  // the first one

  list->RemoveATC("EDDF_GND");
  // Removing an unknown callsign changes nothing: of the four records just EDDF_GND is gone, and
  // the rest close up in their old order.
  list->RemoveATC("NOT_THERE");
  ASSERT_EQ(3, list->Count());
  EXPECT_STREQ("EDDF_TWR", list->At(0)->callsign);
  EXPECT_STREQ("EDDF_APP", list->At(1)->callsign);
  EXPECT_STREQ("EDDF_DEL", list->At(2)->callsign);
  // Index 3 is one past the last of three records; At() answers it with null.
  EXPECT_EQ(nullptr, list->At(3));
  list->RemoveATC("EDDF_TWR");  // position 0 is not protected here
  EXPECT_STREQ("EDDF_APP", list->At(0)->callsign);
  EXPECT_EQ(2, list->Count());
}

// The full list is ATCListTest's FullListRefusesNewcomers.
TEST(ATCList, LongTextsAreCut) {
  // 63 characters of a callsign and 11 of a frequency text are kept, so "123456789012345" ends
  // after its second 1. A null callsign empties the field and does not leave the old text.
  CATC record;
  record.SetCallsign(std::string(70, 'X').c_str());
  record.SetFrequencyText("123456789012345");
  EXPECT_EQ(std::string(63, 'X'), record.callsign);
  EXPECT_STREQ("12345678901", record.frequencyText);
  record.SetCallsign(nullptr);
  EXPECT_STREQ("", record.callsign);
}

class RadioTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();  // the main window shows the history and 'modT'
    ASSERT_TRUE(host().windows.IsOpen(kMain));
  }

  std::string Text(uint32_t control) {
    auto c = host().windows.ControlSnapshot(kMain, control);
    return c ? c->text : "<no control>";
  }
};

// The text is COM 1 rounded to two decimals, written with three, without the leading 1 and the
// point: 118.025 becomes 118.03 and then "18030".
TEST_F(RadioTest, FrequencyTextOfTheRoundedCom1) {
  struct Case {
    float com1;
    const char* text;
  } cases[] = {
      {122.8f, "22800"},   {121.5f, "21500"},   {118.025f, "18030"},
      {122.805f, "22810"}, {135.975f, "35980"}, {118.0f, "18000"},
  };
  for (const Case& c : cases) {
    SetCom1(c.com1);
    EXPECT_STREQ(c.text, FrequencyText().Text()) << c.com1;
  }
  // The number format belongs to the CTextString class and not to one text; it has to read "%.3f"
  // after the frequency texts were built.
  EXPECT_STREQ("%.3f", CTextString::NumberFormat());
}

// The letter needs both inputs: modes 5 and 6 give 'N', or 'Y' with the reply light on, while
// modes 0 and 3 give 'S' with or without it. Mode 7 is treated as standby.
TEST_F(RadioTest, TransponderModesAndReplyLight) {
  struct Case {
    int mode, reply;
    char letter;
    const char* shown;
  } cases[] = {
      {5, 0, 'N', "Mode A"},  {6, 0, 'N', "Mode C"},  {0, 0, 'S', "Off"},
      {3, 0, 'S', "Standby"}, {6, 1, 'Y', "Mode C"},  {5, 1, 'Y', "Mode A"},
      {0, 1, 'S', "Off"},     {3, 1, 'S', "Standby"}, {7, 0, 'S', "Standby"},
  };
  for (const Case& c : cases) {
    flyhost::UserAircraft user = host().world.User();
    user.transponderMode = c.mode;
    user.replyLight = c.reply;
    host().world.SetUser(user);
    UpdateFlyParameters();
    EXPECT_EQ(c.letter, g_flyParameters.transponderMode)
        << "mode " << c.mode << " reply " << c.reply;
    EXPECT_EQ(c.shown, Text(FourCC("modT"))) << "mode " << c.mode;
  }
}

// The host gives arc seconds, the plugin keeps degrees between -180 and 180: 190 becomes -170, and
// 1270800 / 3600 = 353 becomes -7. The correction is subtracted from the altitude, so 5000 - 500 =
// 4500 and 200 + 300 = 500. A negative speed is taken as 0.
TEST_F(RadioTest, PositionAltitudeAndSpeedFromTheHost) {
  struct Case {
    double latArcSec, lonArcSec, altFeet, knots;
    int correction;
    float lat, lon, alt, groundSpeed;
  } cases[] = {
      {48.5 * 3600, 2.25 * 3600, 3500, 120, 0, 48.5f, 2.25f, 3500, 120},
      {-33.5 * 3600, 190 * 3600, 1000, 0, 0, -33.5f, -170, 1000, 0},
      {10 * 3600, 1270800, 5000, -30, 500, 10, -7, 4500, 0},
      {0, -75.5 * 3600, 200, 250, -300, 0, -75.5f, 500, 250},
  };
  for (const Case& c : cases) {
    flyhost::UserAircraft user = host().world.User();
    user.position = {c.latArcSec, c.lonArcSec, c.altFeet};
    user.speedKnots = c.knots;
    user.transponderCode = 4321;
    host().world.SetUser(user);
    g_pluginState.altitudeCorrection = c.correction;
    UpdateFlyParameters();
    const CFlyParameters& p = g_flyParameters;
    EXPECT_NEAR(c.lat, p.latitude, 1e-4) << c.latArcSec;
    EXPECT_NEAR(c.lon, p.longitude, 1e-4) << c.lonArcSec;
    EXPECT_FLOAT_EQ(c.alt, p.altitude);
    EXPECT_NEAR(c.groundSpeed, p.groundSpeed, 1e-3) << c.knots << " knots";
    EXPECT_FLOAT_EQ(4321, p.transponderCode);
    // The position member keeps the host's arc seconds unwrapped, unlike the longitude field: for
    // 190 degrees it still holds 684000.
    EXPECT_DOUBLE_EQ(c.lonArcSec, p.position.lon);
  }
}

// COM 1 as the pilot dials it or as a pick in the list sets it, each followed
// by the frames' tracking: a dialled change to a listed frequency tunes once,
// our own setting only re-arms the tracking, and a controller's frequency
// that COM 1 cannot show (118.025 reads 118.03) is never tuned. Not
// connected, only the UNICOM pseudo-controller is remembered and shown.
struct DialStep {
  enum Action { kDial, kPick, kTrack } action;
  float mhz;     // the frequency dialled
  int tracks;    // TrackComFrequency calls after the action
  float reads;   // what each of them reads; with none, the radio itself
  int switches;  // the case's switch line, times shown so far
};
struct DialCase {
  const char* name;
  float start;      // COM 1, tracked before UNICOM_CTR is listed
  float frequency;  // UNICOM_CTR's
  const char* line;
  std::vector<DialStep> steps;
  const char* tuned;  // the tuned controller at the end, and its frequency shown
  const char* shown;
};

const char* const kUnicom122 = "====> switched to UNICOM_CTR on 122.800 (expect ATIS)";

const DialCase kDialCases[] = {
    {"Dialled",
     121.5f,
     122.8f,
     kUnicom122,
     {{DialStep::kDial, 122.8f, 1, 122.8f, 1}, {DialStep::kTrack, 0, 3, 122.8f, 1}},
     "UNICOM_CTR",
     "122.800"},
    {"PickedThenDialledBack",
     121.5f,
     122.8f,
     kUnicom122,
     {{DialStep::kPick, 0, 0, 122.8f, 1},
      {DialStep::kTrack, 0, 2, 122.8f, 1},  // sees our own change: re-arms only
      {DialStep::kDial, 121.5f, 1, 121.5f, 1},
      {DialStep::kDial, 122.8f, 1, 122.8f, 2}},  // re-armed: a dial tunes again
     "UNICOM_CTR",
     "122.800"},
    {"PickedWhereCom1Is",
     122.8f,
     122.8f,
     kUnicom122,
     {{DialStep::kPick, 0, 1, 122.8f, 1},  // no radio change follows
      {DialStep::kDial, 121.5f, 1, 121.5f, 1},
      {DialStep::kDial, 122.8f, 1, 122.8f, 2},
      {DialStep::kDial, 121.5f, 1, 121.5f, 2},
      {DialStep::kDial, 122.8f, 1, 122.8f, 3}},
     "UNICOM_CTR",
     "122.800"},
    {"On118025",
     121.5f,
     118.025f,
     "====> switched to UNICOM_CTR on 118.025 (expect ATIS)",
     {{DialStep::kDial, 118.025f, 1, 118.03f, 0}},
     "",
     ""},
};

class RadioDialTest : public RadioTest, public ::testing::WithParamInterface<DialCase> {};

TEST_P(RadioDialTest, TunesOncePerChange) {
  const DialCase& c = GetParam();
  SetCom1(c.start);
  TrackComFrequency();
  g_atcList.AddATC(NewController("UNICOM_CTR", c.frequency));
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const DialStep& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const int before = HistoryCount(c.line);
    if (s.action == DialStep::kDial) SetCom1(s.mhz);
    if (s.action == DialStep::kPick) TuneATC(g_atcList.FindATC("UNICOM_CTR"), true);
    if (s.tracks == 0) EXPECT_FLOAT_EQ(s.reads, Com1());
    for (int t = 0; t < s.tracks; ++t) EXPECT_FLOAT_EQ(s.reads, TrackComFrequency());
    EXPECT_EQ(s.switches, HistoryCount(c.line));
    if (s.switches > before) EXPECT_EQ(c.line, LastHistoryLine());
  }
  EXPECT_STREQ(c.tuned, g_atcWindow.tunedATC.callsign);
  EXPECT_FALSE(g_atcWindow.atisRequested);
  EXPECT_EQ(c.shown, Text(FourCC("aFrq")));
}
INSTANTIATE_TEST_SUITE_P(Dials, RadioDialTest, ::testing::ValuesIn(kDialCases),
                         [](const auto& p) { return std::string(p.param.name); });

// EDDF_TWR is an ordinary controller, so offline the radio moves to 119.9 but the tuned record,
// the history and the frequency display stay untouched.
TEST_F(RadioTest, NotConnectedTuningSetsTheRadioOnly) {
  SetCom1(121.5f);
  CATC* tower = g_atcList.AddATC(NewController("EDDF_TWR", 119.9f));
  size_t before = History().size();
  TuneATC(tower, true);
  EXPECT_FLOAT_EQ(119.9f, Com1());
  EXPECT_EQ(before, History().size());
  EXPECT_STREQ("", g_atcWindow.tunedATC.callsign);
  EXPECT_FALSE(g_atcWindow.atisRequested);
  EXPECT_EQ("", Text(FourCC("aFrq")));
  TuneATC(nullptr, true);  // no record: nothing at all
  EXPECT_FLOAT_EQ(119.9f, Com1());
}

// The radio and the controller list belong to the host thread: a debug
// build stops when another thread reaches them.
TEST_F(RadioTest, RadioAndControllerListOffTheHostThreadStopADebugBuild) {
#ifndef CORVA_DEBUG_CHECKS
  GTEST_SKIP() << "the host-thread check is compiled into debug builds only";
#else
  // The "threadsafe" style runs the test binary anew for the dying child and does not go on from a
  // plain fork, which matters in a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*call)();
  };
  const Case cases[] = {
      {"SetComFrequency", [] { SetComFrequency(121.5f); }},
      {"TrackComFrequency", [] { TrackComFrequency(); }},
      {"AddATC", [] { g_atcList.AddATC(NewController("EDDF_TWR", 119.9f)); }},
      {"ClearATCs", [] { ClearATCs(); }},
  };
  // The join is needed: destroying a thread that is still joinable ends the process too, but
  // without the message the pattern asks for.
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          std::thread other(c.call);
          other.join();
        },
        "AssertHostThread: host-thread-only code ran on another thread")
        << c.name;
  }
#endif
}

// Connected: tuning a controller asks it for its ATIS.
class ConnectedRadioTest : public corvatest::NetFixture {
 protected:
  // The ATIS requests the server has seen, after a line that flushes the
  // sender (lines leave in order).
  int AtisRequests(const char* controller) {
    Flush();
    int n = 0;
    for (const std::string& l : server().Lines())
      n += l == std::string("$CQME:") + controller + ":ATIS";
    return n;
  }
  void Flush() {
    std::string marker = "$CQME:MARK" + std::to_string(++marks_) + ":ATIS";
    g_atcList.AddATC(NewController(("MARK" + std::to_string(marks_)).c_str(), 199.0f));
    TuneATC(g_atcList.FindATC(("MARK" + std::to_string(marks_)).c_str()), false);
    EXPECT_TRUE(server().WaitForLine(marker, 5000)) << marker;
  }
  int marks_ = 0;
};

TEST_F(ConnectedRadioTest, DialledControllerIsAskedForAtisOnce) {
  ConnectAs("ME");
  SetCom1(121.5f);
  TrackComFrequency();
  g_atcList.AddATC(NewController("EDDF_TWR", 122.8f));
  SetCom1(122.8f);
  TrackComFrequency();
  ASSERT_TRUE(server().WaitForLine("$CQME:EDDF_TWR:ATIS", 5000));
  EXPECT_TRUE(HistoryContains(SwitchLine("EDDF_TWR", "122.800")));
  EXPECT_EQ("122.800", host().windows.ControlSnapshot(kMain, FourCC("aFrq"))->text);
  EXPECT_STREQ("EDDF_TWR", g_atcWindow.tunedATC.callsign);
  EXPECT_TRUE(g_atcWindow.atisRequested);
  for (int i = 0; i < 5; ++i) TrackComFrequency();
  for (int i = 0; i < 6; ++i) Idle(1.0f / 30);  // the idle loop tracks as well
  Deliver("$PIMARK:ME:1");                      // answered behind anything queued
  ASSERT_TRUE(server().WaitForLine("$POME:MARK:1", 5000));
  EXPECT_EQ(1, AtisRequests("EDDF_TWR"));
}

TEST_F(ConnectedRadioTest, PickedControllerTunesOnceAndDisarmsTracking) {
  ConnectAs("ME");
  SetCom1(121.5f);
  TrackComFrequency();
  g_atcList.AddATC(NewController("EDDF_TWR", 122.8f));
  g_atcList.AddATC(NewController("EDDF_GND", 121.9f));
  TuneATC(g_atcList.FindATC("EDDF_TWR"), true);
  EXPECT_FLOAT_EQ(122.8f, host().world.User().com1);
  // The first call meets the change TuneATC() made itself, the other two meet no change. None of
  // them may ask again.
  for (int i = 0; i < 3; ++i) TrackComFrequency();
  EXPECT_EQ(1, AtisRequests("EDDF_TWR"));

  // Picking what COM 1 already shows changes no radio: the next dial tunes.
  TuneATC(g_atcList.FindATC("EDDF_TWR"), true);
  SetCom1(121.9f);
  TrackComFrequency();
  EXPECT_EQ(1, AtisRequests("EDDF_GND"));
  // Two picks, two requests: picking the tower again asks again, although COM 1 did not move.
  EXPECT_EQ(2, AtisRequests("EDDF_TWR"));
}

// The login tunes UNICOM on 122.800; a radio that shows it already (flyhost's
// default, a pilot parked on UNICOM) must not swallow the pilot's first dial.
TEST_F(ConnectedRadioTest, FirstDialAfterConnectingTunesTheTower) {
  SetCom1(122.8f);
  ConnectAs("ME");
  server().SendLine("%EDDF_TWR:19900:4:30:5:50.03:8.57:0");
  ASSERT_TRUE(RunUntil([] { return g_atcList.FindATC("EDDF_TWR") != nullptr; }, 5000));
  ASSERT_STREQ("UNICOM_CTR", g_atcWindow.tunedATC.callsign);
  for (int i = 0; i < 3; ++i) Idle(1.0f / 30);  // the frames see COM 1 on UNICOM
  SetCom1(119.9f);
  for (int i = 0; i < 3; ++i) Idle(1.0f / 30);
  EXPECT_STREQ("EDDF_TWR", g_atcWindow.tunedATC.callsign);
  EXPECT_TRUE(HistoryContains(SwitchLine("EDDF_TWR", "119.900")));
  EXPECT_EQ(1, AtisRequests("EDDF_TWR"));
}

}  // namespace
