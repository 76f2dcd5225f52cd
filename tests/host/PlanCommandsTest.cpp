// flyhost's flight plan and sim clock: the console commands and the records
// the host operations hand out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/HostApi.h"
#include "host/Host.h"
#include "host/PluginLink.h"

namespace flyhost {
namespace {

// Feeds console lines to a CommandRunner and collects what it prints in printed_. The plan and the
// clock end up in the process-wide Host, where the api calls read them back.
class PlanCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Get().Reset();
    runner_ = std::make_unique<CommandRunner>(
        link_, [this](const std::string& line) { printed_.push_back(line); });
  }
  // The runner's callback writes to printed_, which is declared last and so destroyed first.
  // Dropping the runner here ends it while printed_ and link_ still exist.
  void TearDown() override { runner_.reset(); }
  CommandRunner::Result Run(const std::string& line) { return runner_->Execute(line); }

  PluginLink link_;
  std::unique_ptr<CommandRunner> runner_;
  std::vector<std::string> printed_;
};

TEST_F(PlanCommandsTest, PlanCommandsBuildTheHostRecords) {
  for (const char* line :
       {"plan departure EDDF", "plan destination EDDM", "plan waypoint 2 EDDF 364 0",
        "plan waypoint 3 TABUM 24000 300", "plan waypoint 5 XX 1 1"})
    ASSERT_TRUE(Run(line).ok) << line;

  FlightPlanAirport airport;
  // With 0x55 in every byte, a field the call leaves unwritten cannot pass for a zero or for the
  // end of a string.
  std::memset(&airport, 0x55, sizeof airport);
  api::GetDepartureAirport(&airport);
  EXPECT_EQ(1, airport.exists);
  // The ident is read at its byte offset as well as by member name, so a change of the record's
  // layout fails here.
  EXPECT_STREQ("EDDF", reinterpret_cast<const char*>(&airport) + 191);
  api::GetDestinationAirport(&airport);
  EXPECT_STREQ("EDDM", airport.ident);

  FlightPlanWaypoint* list = api::GetFlightPlan();
  ASSERT_NE(nullptr, list);
  // The second node is also read by offset: kind at 0, speed at 132, altitude at 136, name at 144.
  // memcpy does this without relying on alignment.
  const char* second = reinterpret_cast<const char*>(list->next);
  int32_t kind;
  float speed, altitude;
  std::memcpy(&kind, second, 4);
  std::memcpy(&speed, second + 132, 4);
  std::memcpy(&altitude, second + 136, 4);
  EXPECT_EQ(3, kind);
  // The command takes knots: 300 * 1.6877778 is about 506.33 feet per second. The altitude passes
  // through unchanged.
  EXPECT_NEAR(300 * 1.6877778, speed, 0.01) << "feet per second";
  EXPECT_FLOAT_EQ(24000, altitude);
  EXPECT_STREQ("TABUM", second + 144);
  EXPECT_STREQ("EDDF", reinterpret_cast<const char*>(list) + 184);
  // Waypoints 2, 3 and 5 were set, and the list has three nodes: the unused number 4 gets none.
  EXPECT_EQ(nullptr, list->next->next->next);

  FlightPlanWaypoint foreign{};
  api::FreeFlightPlan(&foreign);  // not handed out: ignored
  EXPECT_EQ(1u, Host::Get().flightPlan.ListsOut());
  api::FreeFlightPlan(list);
  api::FreeFlightPlan(list);  // a second release is ignored too
  EXPECT_EQ(0u, Host::Get().flightPlan.ListsOut());

  ASSERT_TRUE(Run("plan clear").ok);
  EXPECT_EQ(nullptr, api::GetFlightPlan());
  api::GetDepartureAirport(&airport);
  EXPECT_EQ(0, airport.exists);
}

TEST_F(PlanCommandsTest, BadPlanAndClockCommandsChangeNothing) {
  for (const char* line :
       {"plan departure", "plan departure \"ED DF\"", "plan waypoint 2 X 1",
        "plan waypoint two X 1 1", "plan waypoint 2 X 1 -5", "plan bogus", "clock 24:00",
        "clock 12:60", "clock 12", "clock 12:30x", "clock -1:30"}) {
    auto result = Run(line);
    EXPECT_FALSE(result.ok) << line;
    EXPECT_FALSE(result.error.empty()) << line;
  }
  // Several of the lines begin correctly and go wrong later, such as "plan waypoint 2 X 1 -5", so
  // a command that stored before it had checked everything would leave a trace here.
  EXPECT_TRUE(Host::Get().flightPlan.Departure().empty());
  EXPECT_TRUE(Host::Get().flightPlan.Waypoints().empty());
}

TEST_F(PlanCommandsTest, ClockSetsTheSimTime) {
  ASSERT_TRUE(Run("clock 23:55").ok);
  SimTime t{};
  api::GetSimTime(&t);
  EXPECT_EQ(23, t.hour);
  EXPECT_EQ(55, t.minute);
  ASSERT_TRUE(Run("clock").ok);
  ASSERT_FALSE(printed_.empty());
  EXPECT_EQ("sim time 23:55", printed_.back());
}

}  // namespace
}  // namespace flyhost
