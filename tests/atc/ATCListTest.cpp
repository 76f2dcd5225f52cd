// The controller list fed by "%" and "#DA" lines, its expiry, and the ATC
// window, on the real host.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "net/Dispatch.h"
#include "net/Packet.h"
#include "plugin/HostApi.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/Limits.h"

namespace {

// These codes are written out again, not taken from plugin/Windows.h, so a code changed only there
// makes these tests fail.
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kATC = FourCC("cvTC");
constexpr uint32_t kList = FourCC("atcL");
constexpr uint32_t kFull = FourCC("full");

// Counts the ATC window's rebuilds: each one clears the list.
int s_windowRebuilds = 0;
// Null until the frame-update test saves the table's entry here. CountingListClear calls it
// unchecked, so it must be filled before the counter goes into the table.
hostfn::ListClear s_realListClear = nullptr;
// Has the signature of hostfn::ListClear because the host table calls it through that type. Clears
// of other windows' lists are passed on uncounted.
void CountingListClear(uint32_t window, uint32_t control) {
  if (window == FourCC("cvTC")) ++s_windowRebuilds;
  s_realListClear(window, control);
}

// Written each time COM1 is tuned to UNICOM_CTR, by the first controller line as well as by the
// tune button, so counting it tells how often that happened.
const char* const kUnicomSwitch = "====> switched to UNICOM_CTR on 122.800 (expect ATIS)";

using Rows = std::vector<std::pair<std::string, std::string>>;

class ATCListTest : public corvatest::PluginFixture {
 protected:
  // The main window must be open because history lines are lost without it, and many tests count
  // them. COM1 starts away from 122.8 so that tuning to UNICOM_CTR can be seen.
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();
    ASSERT_TRUE(host().windows.IsOpen(kMain));
    SetCom1(121.5f);
  }

  void Line(const std::string& line) {
    std::unique_ptr<CPacket> packet{CPacket::FromLine(line.c_str())};
    if (line[0] == '%')
      HandView<&handlePERCENT>(packet.get());
    else
      HandView<&handleDA>(packet.get());
  }
  // A controller line with the given callsign and frequency field.
  void Percent(const std::string& callsign, const std::string& frequency = "19900") {
    Line("%" + callsign + ":" + frequency + ":4:50:3:50.03:8.57:364");
  }

  // Goes through the main window's menu as the pilot does. A failing ASSERT inside a helper leaves
  // only the helper, and the test body runs on.
  void OpenATCWindow() {
    Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("atcd"));
    ASSERT_TRUE(host().windows.IsOpen(kATC));
  }
  // The box is set before its event is sent, so the handler finds the new state whether it reads
  // the event or the control.
  void SetFull(bool on) {
    ASSERT_TRUE(host().windows.UserCheck(kATC, kFull, on));
    Event(kATC, kFull, on ? FourCC("chek") : FourCC("uchk"));
  }
  // The line counts from 0 among the shown lines, not among the listed controllers. The selection
  // comes first, then the event that reports it.
  void Pick(int line) {
    ASSERT_TRUE(host().windows.UserPickLine(kATC, kList, line));
    Event(kATC, kList, FourCC("slct"), uint32_t(line));
  }
  void Click(uint32_t button) { Event(kATC, button, FourCC("actn")); }

  // The window as the next frame leaves it.
  Rows Shown() {
    Idle(0);
    Rows rows;
    auto list = host().windows.ControlSnapshot(kATC, kList);
    if (!list) return rows;
    EXPECT_EQ(2u, list->columns.size());
    for (const auto& cells : list->lines)
      rows.emplace_back(cells.size() > 0 ? cells[0] : "<none>",
                        cells.size() > 1 ? cells[1] : "<none>");
    return rows;
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> callsigns;
    for (int i = 0; i < g_atcList.Count(); ++i) callsigns.push_back(g_atcList.At(i)->callsign);
    return callsigns;
  }
};

TEST_F(ATCListTest, FirstLineListsUnicomFirstAndTunesToIt) {
  OpenATCWindow();
  EXPECT_TRUE(Shown().empty());
  Percent("EDDF_TWR", "19900");

  ASSERT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_TWR"}), Listed());
  const CATC& unicom = *g_atcList.At(0);
  uint32_t bits;
  std::memcpy(&bits, &unicom.frequency, sizeof bits);
  EXPECT_EQ(0x42F5999Au, bits);
  EXPECT_EQ(1000, unicom.visualRange);
  EXPECT_EQ(1, unicom.rating);
  EXPECT_EQ(12, unicom.countdown);
  EXPECT_STREQ("22800", unicom.frequencyText);
  EXPECT_FALSE(g_atcState.unicomPending);

  EXPECT_FLOAT_EQ(122.8f, Com1());
  EXPECT_EQ(1, HistoryCount(kUnicomSwitch));
  EXPECT_STREQ("UNICOM_CTR", g_atcWindow.tunedATC.callsign);
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"}, {"EDDF_TWR", "119.900"}}), Shown());

  // Later lines neither bring a second pseudo-controller nor tune again.
  SetCom1(121.5f);
  Percent("EDDF_GND", "21900");
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_TWR", "EDDF_GND"}), Listed());
  EXPECT_EQ(1, HistoryCount(kUnicomSwitch));
  EXPECT_FLOAT_EQ(121.5f, Com1());
  EXPECT_EQ(3u, Shown().size());
}

TEST_F(ATCListTest, ARepeatRestartsTheCountdownAndANewFrequencyMovesIt) {
  OpenATCWindow();
  Line("%EDDF_TWR:19900:4:50:3:50.03:8.57:364");
  for (int i = 0; i < 5; ++i) ExpireATCs();
  CATC* tower = g_atcList.FindATC("EDDF_TWR");
  ASSERT_NE(nullptr, tower);
  EXPECT_EQ(7, tower->countdown);
  Line("%EDDF_TWR:19900:4:900:9:50.03:8.57:364");
  Line("%EDDF_TWR");           // a listed callsign needs no more fields
  Line("%EDDF_TWR::4:900:9");  // an empty frequency is no move
  EXPECT_EQ(2, g_atcList.Count());
  EXPECT_EQ(12, tower->countdown);
  EXPECT_FLOAT_EQ(119.9f, tower->frequency);
  EXPECT_EQ(50, tower->visualRange);
  EXPECT_EQ(3, tower->rating);

  size_t lines = History().size();
  Line("%EDDF_TWR:21800:4:900:9:50.03:8.57:364");
  EXPECT_FLOAT_EQ(121.8f, tower->frequency);
  EXPECT_STREQ("21800", tower->frequencyText);
  EXPECT_EQ(50, tower->visualRange);
  EXPECT_EQ(tower, g_atcList.FindATCByFrequency(121.8f));
  EXPECT_EQ(nullptr, g_atcList.FindATCByFrequency(119.9f));
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"}, {"EDDF_TWR", "121.800"}}), Shown());
  EXPECT_EQ(lines, History().size()) << "a controller not tuned moves silently";
  EXPECT_EQ(0, HistoryCount("handlePERCENT - Corvalink: Exception caught. Notify author."));
}

// The tuned controller is followed to its new frequency, and COM 1 with it
// while it is still on the old one.
TEST_F(ATCListTest, TheTunedControllerIsFollowedToItsNewFrequency) {
  Percent("EDDF_TWR", "19900");
  // Tuned as a connected pilot is (offline no ATIS request goes out, so
  // TuneATC stops short).
  g_atcWindow.tunedATC = *g_atcList.FindATC("EDDF_TWR");
  SetCom1(119.9f);
  TrackComFrequency();

  Percent("EDDF_TWR", "18700");
  EXPECT_EQ(1, HistoryCount("EDDF_TWR moved to 118.700, COM 1 follows"));
  EXPECT_FLOAT_EQ(118.7f, Com1());
  EXPECT_STREQ("18700", g_atcWindow.tunedATC.frequencyText);
  TrackComFrequency();  // our own change of COM 1 tunes nothing again
  EXPECT_EQ(0, HistoryCount("====> switched to EDDF_TWR on 118.700 (expect ATIS)"));

  SetCom1(123.45f);  // the pilot dialled away: the radio stays
  TrackComFrequency();
  Percent("EDDF_TWR", "19900");
  EXPECT_EQ(1, HistoryCount("EDDF_TWR moved to 119.900"));
  EXPECT_FLOAT_EQ(123.45f, Com1());
}

TEST_F(ATCListTest, FieldsAreDecodedAndShown) {
  struct Case {
    const char* fields;  // after the callsign
    // The text is read with a 1 put before it and the point after the third digit: "18025" gives
    // 118.025, "2" gives 12 and an empty field gives 1.
    float frequency;
    const char* frequencyText;
    // The window rounds to three decimals, so 112.34568 shows as "112.346".
    const char* shown;
    // Digits count up to the first other character: "50nm" is 50, "7x" is 7, "abc" and an empty
    // field are 0. A number too large for an int stops at 2147483647.
    int visualRange, rating;
  } cases[] = {
      {"22800:4:50:3", 122.8f, "22800", "122.800", 50, 3},
      {"2:4:50:3", 12.0f, "2", "12.000", 50, 3},
      {"19:4:50:3", 119.0f, "19", "119.000", 50, 3},
      {"21:4:50:3", 121.0f, "21", "121.000", 50, 3},
      {":4:50:3", 1.0f, "", "1.000", 50, 3},
      {"18025:4:50nm::", 118.025f, "18025", "118.025", 50, 0},
      {"35975:x:-40:7x:9:9", 135.975f, "35975", "135.975", -40, 7},
      {"22800:4:abc:99999999999", 122.8f, "22800", "122.800", 0, 2147483647},
      // Longer than the record keeps: cut, and decoded from what is kept.
      {"123456789012345:4:1:1", 112.34568f, "12345678901", "112.346", 1, 1},
  };
  OpenATCWindow();
  SetFull(true);
  Percent("FIRST_TWR");
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs a callsign of its own, because a line for a listed one would only restart
    // the countdown and keep the earlier fields.
    const std::string callsign = "C" + std::to_string(n++) + "_TWR";
    Line("%" + callsign + ":" + c.fields);
    const CATC* record = g_atcList.FindATC(callsign.c_str());
    ASSERT_NE(nullptr, record) << c.fields;
    EXPECT_FLOAT_EQ(c.frequency, record->frequency) << c.fields;
    EXPECT_STREQ(c.frequencyText, record->frequencyText) << c.fields;
    EXPECT_EQ(c.visualRange, record->visualRange) << c.fields;
    EXPECT_EQ(c.rating, record->rating) << c.fields;
    EXPECT_EQ(12, record->countdown);
    EXPECT_EQ((std::pair<std::string, std::string>{callsign, c.shown}), Shown().back()) << c.fields;
  }
  // The 2 stands for UNICOM_CTR and FIRST_TWR, which came before the cases.
  EXPECT_EQ(size_t(2 + n), Shown().size());
}

// A record keeps 63 characters of a callsign. Lookups must cut the incoming name the same way, or
// every further line of this controller would add it again and its logoff would find nothing.
TEST_F(ATCListTest, LongCallsignIsCutAndStillFound) {
  const std::string longName(70, 'L');
  Percent(longName);
  ASSERT_EQ(2, g_atcList.Count());
  EXPECT_EQ(std::string(63, 'L'), g_atcList.At(1)->callsign);
  // Lowers the countdown to 11, so that the 12 below proves that the second line found the cut
  // record.
  ExpireATCs();
  Percent(longName, "21000");  // the same controller again, not a new one
  EXPECT_EQ(2, g_atcList.Count());
  EXPECT_EQ(12, g_atcList.At(1)->countdown);
  Line("#DA" + longName);
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed());
}

TEST_F(ATCListTest, SilentControllersExpireButUnicomStays) {
  OpenATCWindow();
  Percent("EDDF_TWR");
  Percent("EDDF_GND", "21900");
  ASSERT_EQ(3u, Shown().size());
  const std::string towerGone = "Removing ATC: EDDF_TWR (expired)";
  const std::string groundGone = "Removing ATC: EDDF_GND (expired)";
  for (int step = 1; step <= 11; ++step) {
    ExpireATCs();
    if (step == 6) Percent("EDDF_GND", "21900");  // still online
  }
  EXPECT_EQ(3, g_atcList.Count());
  EXPECT_EQ(0, HistoryCount(towerGone));
  ExpireATCs();  // step 12
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_GND"}), Listed());
  EXPECT_EQ(towerGone, LastHistoryLine());
  for (int step = 13; step <= 17; ++step) ExpireATCs();
  EXPECT_EQ(0, HistoryCount(groundGone));
  ExpireATCs();  // 12 steps after its last line
  EXPECT_EQ(1, HistoryCount(groundGone));
  for (int i = 0; i < 50; ++i) ExpireATCs();
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed());
  EXPECT_EQ(1, HistoryCount(towerGone));

  // Expiry does not refresh the window: the stale line is picked, nothing
  // tunes, and the window closes.
  ASSERT_EQ(3u, Shown().size());
  size_t lines = History().size();
  Pick(1);
  Click(FourCC("slBn"));
  EXPECT_FALSE(host().windows.IsOpen(kATC));
  EXPECT_FLOAT_EQ(122.8f, Com1());
  EXPECT_EQ(lines, History().size());
}

TEST_F(ATCListTest, DisconnectKeepsOnlyUnicom) {
  Percent("EDDF_TWR");
  Percent("EDDF_GND", "21900");
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed());
  ClearATCs();
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed());
  Percent("EDDF_TWR");  // a reconnect finds UNICOM_CTR already there
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_TWR"}), Listed());
  EXPECT_EQ(1, HistoryCount(kUnicomSwitch));
}

TEST_F(ATCListTest, LogoffRemovesAndUnicomNeverComesBack) {
  OpenATCWindow();
  Percent("EDDF_TWR");
  Percent("EDDF_GND", "21900");
  Line("#DAEDDF_TWR:extra:fields");
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_GND"}), Listed());
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"}, {"EDDF_GND", "121.900"}}), Shown());
  Line("#DANOT_LISTED");
  Line("#DAeddf_gnd");  // case matters
  Line("#DA");
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "EDDF_GND"}), Listed());

  Line("#DAUNICOM_CTR");
  EXPECT_EQ((std::vector<std::string>{"EDDF_GND"}), Listed());
  EXPECT_EQ((Rows{{"EDDF_GND", "121.900"}}), Shown());
  EXPECT_STREQ("UNICOM_CTR", g_atcWindow.tunedATC.callsign);  // not touched
  Percent("EDDF_APP", "20500");
  EXPECT_EQ((std::vector<std::string>{"EDDF_GND", "EDDF_APP"}), Listed());
  EXPECT_EQ(1, HistoryCount(kUnicomSwitch));
  EXPECT_EQ(0, HistoryCount("handleDA - Corvalink: Exception caught. Notify author."));
}

TEST_F(ATCListTest, SuffixFilterAndFullCheckBox) {
  // The suffix must stand at the end with its underscore, while case and blanks do not matter. So
  // "eddf_twr" and "E D D F_ c t r" pass, but "TWR", "EDDF_TWR_" and "_TW" do not; nor do "_ATIS"
  // and "_OBS", which are no controller suffixes.
  const char* const callsigns[] = {"EDDF_ATIS",      "EDDF_OBS", "eddf_twr", "EDDF _TWR", "TWR",
                                   "EDDF_TWR_",      "X_APP",    "X_DEP",    "X_GND",     "X_FSS",
                                   "X_OCE",          "X_CLC",    "X_CON",    "X_FIR",     "X_CTA",
                                   "E D D F_ c t r", "_TW"};
  OpenATCWindow();
  for (const char* callsign : callsigns) Percent(callsign);
  const std::vector<std::string> filtered = {
      "UNICOM_CTR", "eddf_twr", "EDDF _TWR", "X_APP", "X_DEP", "X_GND",         "X_FSS",
      "X_OCE",      "X_CLC",    "X_CON",     "X_FIR", "X_CTA", "E D D F_ c t r"};
  auto names = [&] {
    std::vector<std::string> shown;
    for (const auto& row : Shown()) shown.push_back(row.first);
    return shown;
  };
  EXPECT_EQ(filtered, names());
  SetFull(true);
  std::vector<std::string> all{"UNICOM_CTR"};  // then each in the order it came
  all.insert(all.end(), std::begin(callsigns), std::end(callsigns));
  EXPECT_EQ(all, names());
  // Switching back must give the same filtered rows again, so the box only changes what is shown
  // and not the list.
  SetFull(false);
  EXPECT_EQ(filtered, names());
}

TEST_F(ATCListTest, TuneButtonPicksTheShownLine) {
  OpenATCWindow();
  Percent("EDDF_ATIS", "18000");  // hidden: line numbers skip it
  Percent("EDDF_GND", "21900");
  Idle(0);  // the frame shows them
  SetCom1(121.5f);
  size_t lines = History().size();

  Click(FourCC("slBn"));  // nothing selected
  EXPECT_TRUE(host().windows.IsOpen(kATC));
  EXPECT_FLOAT_EQ(121.5f, Com1());
  EXPECT_EQ(lines, History().size());

  Pick(1);
  Click(FourCC("slBn"));
  EXPECT_FALSE(host().windows.IsOpen(kATC));
  EXPECT_FLOAT_EQ(121.9f, Com1());

  OpenATCWindow();
  Pick(0);
  Click(FourCC("slBn"));
  EXPECT_FLOAT_EQ(122.8f, Com1());
  EXPECT_EQ(2, HistoryCount(kUnicomSwitch));

  OpenATCWindow();
  Click(FourCC("okBn"));
  EXPECT_FALSE(host().windows.IsOpen(kATC));
}

TEST_F(ATCListTest, ShortLinesFailAtTheirBoundary) {
  const std::string failure = "handlePERCENT - Corvalink: Exception caught. Notify author.";
  // A new controller needs five fields, callsign to rating. Each of these lines has fewer, so its
  // handler has to stop before a half-filled record is listed.
  const char* const lines[] = {"%NEW_TWR:22800:4:50", "%NEW_TWR", "%", "%NEW_TWR:22800:4"};
  for (const char* line : lines) {
    size_t before = History().size();
    Line(line);
    std::vector<std::string> history = History();
    EXPECT_EQ(failure, history.back()) << line;
    EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed()) << line;
    // The pseudo-controller step of the first line ran before the failure.
    EXPECT_EQ(before + (line == lines[0] ? 2 : 1), history.size()) << line;
  }
  Line("%NEW_TWR:22800:4:50:");  // an empty fifth field is a field
  EXPECT_EQ((std::vector<std::string>{"UNICOM_CTR", "NEW_TWR"}), Listed());
}

TEST_F(ATCListTest, FullListRefusesNewcomers) {
  Percent("FIRST_TWR");
  for (int i = g_atcList.Count(); i < corvatest::kControllerLimit; ++i) {
    CATC* record = new CATC;
    record->SetCallsign(("F" + std::to_string(i) + "_TWR").c_str());
    record->countdown = 12;
    ASSERT_NE(nullptr, g_atcList.AddATC(record));
  }
  OpenATCWindow();
  CATC* refused = new CATC;
  refused->SetCallsign("ONE_TOO_MANY");
  EXPECT_EQ(nullptr, g_atcList.AddATC(refused)) << "a full list refuses (and frees) the record";
  Percent("LATE_TWR");
  EXPECT_EQ(corvatest::kControllerLimit, g_atcList.Count());
  EXPECT_EQ(nullptr, g_atcList.FindATC("LATE_TWR"));
  EXPECT_EQ(size_t(corvatest::kControllerLimit), Shown().size());
  Line("#DAFIRST_TWR");
  Percent("LATE_TWR");
  EXPECT_NE(nullptr, g_atcList.FindATC("LATE_TWR"));
  EXPECT_EQ(0, HistoryCount("handlePERCENT - Corvalink: Exception caught. Notify author."));
}

// After "#DAUNICOM_CTR" the first place is an ordinary one.
TEST_F(ATCListTest, OnlyUnicomHoldsThePermanentFirstPlace) {
  Percent("EDDF_TWR");
  Line("#DAUNICOM_CTR");
  Percent("EDDF_GND", "21900");
  ASSERT_EQ((std::vector<std::string>{"EDDF_TWR", "EDDF_GND"}), Listed());
  for (int i = 0; i < 12; ++i) ExpireATCs();
  EXPECT_EQ(1, HistoryCount("Removing ATC: EDDF_TWR (expired)"));
  EXPECT_TRUE(Listed().empty());

  Percent("EDDF_APP", "20500");
  Percent("EDDF_DEP", "20600");
  ClearATCs();  // as a disconnect does
  EXPECT_TRUE(Listed().empty());

  // Not even a controller that calls itself UNICOM_CTR and lands first.
  Percent("UNICOM_CTR", "22800");
  ASSERT_EQ((std::vector<std::string>{"UNICOM_CTR"}), Listed());
  for (int i = 0; i < 12; ++i) ExpireATCs();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(1, HistoryCount(kUnicomSwitch)) << "no second pseudo-controller";
}

// The index by callsign forgets a controller as the list does: one heard
// again after it went is listed anew with what its new line says.
TEST_F(ATCListTest, AControllerThatWentIsNewWhenHeardAgain) {
  // Longer than the 63 characters kept, so an index filled under the cut name but cleared under
  // the full one would show up here.
  const std::string longName(70, 'L');
  struct Case {
    const char* what;
    std::function<void(const std::string&)> drop;
  } cases[] = {
      {"logoff", [&](const std::string& c) { Line("#DA" + c); }},
      {"expiry",
       [](const std::string&) {
         for (int i = 0; i < 12; ++i) ExpireATCs();
       }},
      {"clear", [](const std::string&) { ClearATCs(); }},
  };
  for (const Case& c : cases) {
    for (const std::string& callsign : {std::string("EDDF_TWR"), longName}) {
      SCOPED_TRACE(std::string(c.what) + " " + callsign);
      Percent(callsign, "19900");
      // Comes after the tested controller, so that one is not the last entry, and its return at
      // the end of the list can be told from staying in its place.
      Percent("OTHER_TWR");
      c.drop(callsign);
      const std::string kept = callsign.substr(0, 63);
      EXPECT_EQ(nullptr, g_atcList.FindATC(kept.c_str()));
      // Taken after the drop, because the three ways leave different numbers behind: a logoff
      // keeps OTHER_TWR, while expiry and clearing remove it too.
      const int before = g_atcList.Count();
      Percent(callsign, "21800");
      ASSERT_EQ(before + 1, g_atcList.Count());
      const CATC* again = g_atcList.FindATC(kept.c_str());
      ASSERT_NE(nullptr, again);
      EXPECT_EQ(again, g_atcList.At(g_atcList.Count() - 1));
      // The first line said 119.9. A record left over from it would keep that value, as lines for
      // listed controllers do not update it.
      EXPECT_FLOAT_EQ(121.8f, again->frequency);
      EXPECT_EQ(12, again->countdown);
      ClearATCs();
    }
  }
}

// Newcomers are appended to the shown lines; anything else that changes the
// list rebuilds the window, once a frame at most.
TEST_F(ATCListTest, TheWindowIsUpdatedOnceAFrameOnlyWhenTheListChanged) {
  OpenATCWindow();
  SetFull(true);
  for (int i = 0; i < 5; ++i) Percent("OLD" + std::to_string(i) + "_TWR");
  Idle(0);
  s_realListClear = reinterpret_cast<hostfn::ListClear>(g_hostTable.slot[kSlotListClear]);
  g_hostTable.slot[kSlotListClear] = reinterpret_cast<void*>(&CountingListClear);

  struct Case {
    const char* what;
    std::function<void()> change;
    int rebuilds;
    size_t shown;  // UNICOM_CTR and the OLD ones first
  } cases[] = {
      {"nothing", [] {}, 0, 6},
      {"fifty come",
       [&] {
         for (int i = 0; i < 50; ++i) Percent("N" + std::to_string(i) + "_APP");
       },
       0, 56},
      {"ten go, five come",
       [&] {
         for (int i = 0; i < 10; ++i) Line("#DAN" + std::to_string(i) + "_APP");
         for (int i = 0; i < 5; ++i) Percent("M" + std::to_string(i) + "_APP");
       },
       0, 51},
      {"known lines that move, unknown logoffs, an expiry step that drops none",
       [&] {
         for (int i = 0; i < 5; ++i) Percent("OLD" + std::to_string(i) + "_TWR", "21800");
         Line("#DANOT_LISTED");
         ExpireATCs();
       },
       0, 51},
      {"the window closed while controllers come",
       [&] {
         Click(FourCC("okBn"));
         Percent("LATE_TWR");
       },
       0, 0},
      {"and opened", [&] { OpenATCWindow(); }, 1, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_windowRebuilds = 0;
    c.change();
    Idle(0);
    Idle(0);  // a second frame finds nothing new
    EXPECT_EQ(c.rebuilds, s_windowRebuilds);
    EXPECT_EQ(c.shown, Shown().size());
  }
  Rows all = Shown();
  ASSERT_EQ(52u, all.size());
  EXPECT_EQ((std::pair<std::string, std::string>{"OLD0_TWR", "121.800"}), all[1]);
  EXPECT_EQ((std::pair<std::string, std::string>{"N10_APP", "119.900"}), all[6]);
  EXPECT_EQ((std::pair<std::string, std::string>{"M0_APP", "119.900"}), all[46]);
  EXPECT_EQ((std::pair<std::string, std::string>{"LATE_TWR", "119.900"}), all[51]);

  // Expiry leaves the window as it is; the next logoff, even of a callsign
  // not listed, or the next newcomer brings it up to date.
  auto expireAllButLate = [&] {
    for (int i = 0; i < 12; ++i) {
      ExpireATCs();
      Percent("LATE_TWR");
    }
  };
  expireAllButLate();
  s_windowRebuilds = 0;
  EXPECT_EQ(52u, Shown().size());
  EXPECT_EQ(0, s_windowRebuilds);
  Line("#DANOT_LISTED");
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"}, {"LATE_TWR", "119.900"}}), Shown());
  EXPECT_EQ(1, s_windowRebuilds);

  Percent("GONE_TWR");
  EXPECT_EQ(3u, Shown().size());
  expireAllButLate();
  EXPECT_EQ(3u, Shown().size());
  Percent("NEWER_TWR", "21800");
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"}, {"LATE_TWR", "119.900"}, {"NEWER_TWR", "121.800"}}),
            Shown());
  EXPECT_EQ(2, s_windowRebuilds);

  // Appended lines follow the filter and number the shown lines on.
  SetFull(false);
  Percent("EDDF_ATIS");
  Percent("EDDF_TWR");
  EXPECT_EQ((Rows{{"UNICOM_CTR", "122.800"},
                  {"LATE_TWR", "119.900"},
                  {"NEWER_TWR", "121.800"},
                  {"EDDF_TWR", "119.900"}}),
            Shown());
  EXPECT_EQ(3, s_windowRebuilds) << "one for the check box";
  g_hostTable.slot[kSlotListClear] = reinterpret_cast<void*>(s_realListClear);
}

}  // namespace
