// The flight plan window: filling from the record, the host plan and the sim
// clock; reading it back; the "$FP" line on the scripted server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Identity.h"
#include "tests/support/NetFixture.h"
#include "ui/AircraftWindow.h"
#include "ui/FlightPlan.h"

namespace {

using Fields = std::vector<std::string>;
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kPlan = FourCC("cvFP");

// The fields of a "$FP" line after its prefix, split at every ":".
Fields FieldsOf(const std::string& line) {
  Fields fields;
  // Skips the three characters of "$FP", so the first field is the callsign.
  std::string body = line.substr(3), field;
  for (char c : body) {
    if (c == ':') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no colon after it and is added here, even when empty. Sixteen colons thus
  // give the 17 fields the tests count on.
  fields.push_back(field);
  return fields;
}

// Opens the window from the main menu, edits its controls like a pilot and compares the form, the
// global record and the line at the server.
class FlightPlanTest : public corvatest::NetFixture {
 protected:
  void OpenPlan() {
    Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("fpln"));
    ASSERT_TRUE(host().windows.IsOpen(kPlan));
  }
  std::string Text(uint32_t control) {
    char text[1024] = "";
    host().windows.GetText(kPlan, control, text, sizeof text);
    return text;
  }
  // Lets the tests name a control by a literal; the other overload serves codes already computed,
  // as in a loop.
  std::string Text(const char (&control)[5]) { return Text(FourCC(control)); }
  void Type(const char (&control)[5], const std::string& text) {
    ASSERT_TRUE(host().windows.UserType(kPlan, FourCC(control), text)) << control;
  }
  void Click(const char (&control)[5]) { Event(kPlan, FourCC(control), FourCC("actn")); }
  // OK, then the "$FP" line that reached the server.
  Fields SendAndReceive() {
    // Taken before the click, so that a "$FP" line from an earlier send is not found again.
    size_t from = server().LineCount();
    Click("okBn");
    std::string line;
    EXPECT_TRUE(server().WaitForLine("$FP", 5000, &line, from)) << "no $FP line";
    // Gives no fields when no line came; a caller using at() then gets an exception and not a read
    // past the end.
    return line.empty() ? Fields{} : FieldsOf(line);
  }
  // The second waypoint is the one whose altitude and speed the form takes. The third has kind 7,
  // which must stay out of the route.
  void SetHostPlan() {
    auto& plan = host().flightPlan;
    plan.SetDeparture("EDDF");
    plan.SetDestination("EDDM");
    plan.AddWaypoint({2, "EDDF", 364, 0});
    plan.AddWaypoint({3, "TABUM", 24000, 310.5});
    plan.AddWaypoint({7, "HIDDEN", 30000, 400});
    plan.AddWaypoint({2, "EDDM", 1487, 0});
  }
};

}  // namespace

TEST_F(FlightPlanTest, TimesComeFromTheSimClockTenMinutesApart) {
  OpenAndChooseAircraft();
  // Adding ten minutes must carry into the hour and past midnight: 9:50 gives 1000, and 23:55
  // gives 0005. The form shows four digits, while the record keeps plain numbers, so 0005 is 5.
  struct Case {
    int hour, minute;
    const char* actual;
    const char* planned;
    int32_t plannedNumber, actualNumber;
  } cases[] = {
      {23, 55, "2355", "0005", 5, 2355},    {9, 5, "0905", "0915", 915, 905},
      {9, 50, "0950", "1000", 1000, 950},   {0, 0, "0000", "0010", 10, 0},
      {22, 59, "2259", "2309", 2309, 2259},
  };
  for (const Case& c : cases) {
    host().world.SetClock(c.hour, c.minute);
    OpenPlan();
    EXPECT_EQ(c.actual, Text("actT")) << c.actual;
    EXPECT_EQ(c.planned, Text("estT")) << c.actual;
    EXPECT_EQ(c.plannedNumber, g_flightPlan.departureTime) << c.actual;
    EXPECT_EQ(c.actualNumber, g_flightPlan.actualDepartureTime) << c.actual;
    // The window has to close in each round, because the menu item does not refill one that is
    // open.
    Click("cnBn");
    EXPECT_FALSE(host().windows.IsOpen(kPlan));
  }
}

TEST_F(FlightPlanTest, LateEveningPlanCarriesBothTimesOnTheLine) {
  ConnectAs("ABC123");
  host().world.SetClock(23, 55);
  OpenPlan();
  Fields f = SendAndReceive();
  ASSERT_EQ(17u, f.size());
  // Field 6 is the planned time and field 7 the actual one. They are sent as numbers, so "0005"
  // goes out as "5".
  EXPECT_EQ("5", f[6]);
  EXPECT_EQ("2355", f[7]);
  EXPECT_EQ(5, g_flightPlan.departureTime);
  EXPECT_EQ(2355, g_flightPlan.actualDepartureTime);
  EXPECT_FALSE(host().windows.IsOpen(kPlan));
  EXPECT_TRUE(HistoryContains("Flight Plan Sent"));
}

TEST_F(FlightPlanTest, EmptyHostPlanAndRecordSendEmptyFields) {
  ConnectAs("ABC123");
  host().world.SetClock(9, 5);
  OpenPlan();
  for (uint32_t control : {FourCC("depP"), FourCC("dest"), FourCC("crzA"), FourCC("_tas"),
                           FourCC("fplA"), FourCC("altA"), FourCC("rmrk")})
    EXPECT_EQ("", Text(control)) << control;
  EXPECT_EQ("0", Text("enrH"));
  EXPECT_EQ("ABC123", Text("idnt"));
  EXPECT_EQ(1, host().windows.GetRadio(kPlan, FourCC("ifrB")));
  size_t from = server().LineCount();
  Click("okBn");
  std::string line;
  ASSERT_TRUE(server().WaitForLine("$FP", 5000, &line, from));
  // Empty number fields go out as 0 and empty texts as nothing, with every colon kept, so there
  // are still 17 fields. The planned 915 comes ten minutes after the actual 905.
  EXPECT_EQ("$FPABC123:SERVER:I:C172:0::915:905:::0:0:0:0:::", line);
}

TEST_F(FlightPlanTest, HostPlanFillsWhatTheRecordLacks) {
  SetHostPlan();
  OpenAndChooseAircraft();
  OpenPlan();
  EXPECT_EQ("EDDF", Text("depP"));
  EXPECT_EQ("EDDM", Text("dest"));
  EXPECT_EQ("24000", Text("crzA")) << "the second waypoint's altitude";
  // The host gives 310.5; the fraction is dropped, not rounded up.
  EXPECT_EQ("310", Text("_tas")) << "its speed in knots";
  EXPECT_EQ("EDDF TABUM EDDM ", Text("fplA")) << "kinds 2 and 3 only, each with a blank";
  EXPECT_EQ(0u, host().flightPlan.ListsOut()) << "every host list is released";
  EXPECT_EQ(310, g_flightPlan.trueAirspeed);

  // From the first OK on, the pilot's entries win over the host plan.
  Type("depP", "eddk");
  // The cruise altitude keeps its small letters, unlike the airport and the route.
  Type("crzA", "fl350");
  Type("_tas", "420");
  Type("fplA", "direct");
  Click("okBn");
  // The host plan now names another departure. Had the form been filled from it again, LOWW would
  // show in place of EDDK.
  host().flightPlan.SetDeparture("LOWW");
  OpenPlan();
  EXPECT_EQ("EDDK", Text("depP"));
  EXPECT_EQ("fl350", Text("crzA"));
  EXPECT_EQ("420", Text("_tas"));
  EXPECT_EQ("DIRECT", Text("fplA"));
}

TEST_F(FlightPlanTest, OneWaypointLeavesSpeedAndAltitudeEmpty) {
  // The single waypoint has an altitude and a speed of its own, but the form takes both from the
  // second one, so they stay empty.
  host().flightPlan.AddWaypoint({2, "EDDF", 364, 150});
  OpenAndChooseAircraft();
  OpenPlan();
  EXPECT_EQ("", Text("crzA"));
  EXPECT_EQ("", Text("_tas"));
  EXPECT_EQ("EDDF ", Text("fplA"));
  EXPECT_EQ(0u, host().flightPlan.ListsOut());
}

TEST_F(FlightPlanTest, FormIsReadBackAsThePartSays) {
  ConnectAs("ABC123");
  host().world.SetClock(12, 0);
  OpenPlan();
  ASSERT_TRUE(host().windows.UserRadio(kPlan, FourCC("vfrB")));
  Type("_tas", "120kt");
  Type("depP", "eddf");
  Type("estT", "1230");
  Type("crzA", "fl350");
  Type("dest", "eddm");
  Type("enrH", "1");
  // Numbers are read from the leading digits with an optional sign: "05" gives 5, "120kt" gives
  // 120, "-15" stays negative, and "three" gives 0.
  Type("enrM", "05");
  Type("fueH", "three");
  Type("fueM", "-15");
  Type("altA", "edds");
  // On the line the colon turns into a blank, as it would otherwise start a new field, and the
  // line break is dropped. Hence "10 30NEXT LINE" with nothing between the words.
  Type("rmrk", "ceiling 10:30\r\nnext line");
  Type("fplA", "tabum t161\nrid");
  Fields f = SendAndReceive();
  EXPECT_EQ((Fields{"ABC123", "SERVER", "V", "C172", "120", "EDDF", "1230", "1200", "fl350", "EDDM",
                    "1", "5", "0", "-15", "EDDS", "CEILING 10 30NEXT LINE", "TABUM T161RID"}),
            f);
  // The record keeps what was typed; only the line is mended.
  EXPECT_STREQ("CEILING 10:30\r\nNEXT LINE", g_flightPlan.remarks.Text());
  std::string all = server().Raw(0);
  EXPECT_EQ(std::string::npos, all.find("NEXT LINE\r\n")) << "no line break inside the line";
}

TEST_F(FlightPlanTest, NoRuleButtonKeepsThePreviousRule) {
  ConnectAs("ABC123");
  OpenPlan();
  // With all three buttons off the form names no rule, so the one in the record must hold.
  for (uint32_t button : {FourCC("vfrB"), FourCC("ifrB"), FourCC("svfB")})
    host().windows.SetRadio(kPlan, button, 0);
  EXPECT_EQ("I", SendAndReceive().at(2)) << "the load value";
  OpenPlan();
  ASSERT_TRUE(host().windows.UserRadio(kPlan, FourCC("svfB")));
  EXPECT_EQ("S", SendAndReceive().at(2));
  OpenPlan();
  // Reopening shows the stored rule; the button is then cleared again to prove that "S" comes from
  // the record and not from the form.
  EXPECT_EQ(1, host().windows.GetRadio(kPlan, FourCC("svfB")));
  host().windows.SetRadio(kPlan, FourCC("svfB"), 0);
  EXPECT_EQ("S", SendAndReceive().at(2));
}

TEST_F(FlightPlanTest, AircraftTypeIsTheChosenModel) {
  ConnectAs("ABC123");  // chooses the C172
  OpenPlan();
  EXPECT_EQ("C172", Text("acID"));
  EXPECT_EQ("Cessna 172 Skyhawk", Text("type"));
  // A new choice from the plan's own button shows at once.
  Click("acBn");
  ASSERT_TRUE(host().windows.IsOpen(FourCC("cvAC")));
  ASSERT_TRUE(host().windows.UserPickLine(FourCC("cvAC"), FourCC("list"), 0));
  Event(FourCC("cvAC"), FourCC("slBn"), FourCC("actn"));
  // The plan window stayed open behind the aircraft window and took the new choice without being
  // reopened.
  EXPECT_EQ("C152", Text("acID"));
  EXPECT_EQ("Cessna 152", Text("type"));
  EXPECT_EQ("C152", SendAndReceive().at(3)) << "the model, not the description";
}

TEST_F(FlightPlanTest, ResendSendsTheStoredPlanWithoutOpening) {
  ConnectAs("ABC123");
  size_t from = server().LineCount();
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("rpln"));
  std::string line;
  ASSERT_TRUE(server().WaitForLine("$FP", 5000, &line, from));
  EXPECT_EQ("$FPABC123:SERVER:I::0::0:0:::0:0:0:0:::", line) << "the load values";
  EXPECT_FALSE(host().windows.IsOpen(kPlan));

  host().world.SetClock(8, 0);
  OpenPlan();
  Type("dest", "lowi");
  Type("altA", "lowS");
  Fields sent = SendAndReceive();
  EXPECT_EQ("LOWI", g_filedAirports.destination) << "the live map's plan as filed";
  EXPECT_EQ("LOWS", g_filedAirports.alternate);
  from = server().LineCount();
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("rpln"));
  ASSERT_TRUE(server().WaitForLine("$FP", 5000, &line, from));
  EXPECT_EQ(sent, FieldsOf(line));
  EXPECT_FALSE(host().windows.IsOpen(kPlan));
}

TEST_F(FlightPlanTest, CancelKeepsTheRecordAndOfflineOkStillCloses) {
  ChoosePluginMenu();  // no aircraft chosen yet
  OpenPlan();
  Type("dest", "eddm");
  Click("cnBn");
  EXPECT_FALSE(host().windows.IsOpen(kPlan));
  EXPECT_STREQ("", g_flightPlan.destination.Text());

  OpenPlan();
  Type("dest", "eddm");
  Click("okBn");
  EXPECT_FALSE(host().windows.IsOpen(kPlan));
  EXPECT_STREQ("EDDM", g_flightPlan.destination.Text()) << "updated though nothing was sent";
  EXPECT_STREQ("C172.cvx", g_flightPlan.aircraftType.Text()) << "the default model";
  EXPECT_EQ("You must be connected first", LastHistoryLine());
  EXPECT_EQ(0u, server().LineCount());
  EXPECT_EQ("", g_filedAirports.destination) << "a plan not sent is not filed";
}

TEST_F(FlightPlanTest, ALostConnectionFilesNoPlan) {
  ConnectAndLose("ABC123");
  OpenPlan();
  Type("dest", "eddm");
  Click("okBn");
  EXPECT_EQ("You must be connected first", LastHistoryLine());
  EXPECT_EQ(0, Queued());
  EXPECT_EQ("", g_filedAirports.destination);
}

TEST_F(FlightPlanTest, MenuItemLeavesAnOpenWindowAlone) {
  host().flightPlan.SetDestination("EDDM");
  OpenAndChooseAircraft();
  OpenPlan();
  Type("dest", "lowi");
  Event(kMain, FourCC("atc_"), FourCC("slct"), FourCC("fpln"));
  // A second fill would have brought back the host's EDDM.
  EXPECT_EQ("lowi", Text("dest")) << "not filled again while open";
}
