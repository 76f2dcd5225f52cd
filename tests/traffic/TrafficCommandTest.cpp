// flyhost's view of the traffic the plug-in made: the traffic listing and
// `expect traffic`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/HostApi.h"
#include "host/PluginLink.h"
#include "tests/support/PluginFixture.h"

namespace {

class TrafficCommandTest : public corvatest::PluginFixture {
 protected:
  // Puts one object into the world through the host's own calls. Its orientation and motion are
  // not set, which is why the listing shows "hdg 0.0" and zeros for the motion.
  void SetUp() override {
    PluginFixture::SetUp();
    // The path goes in with a backslash and comes out as "cvmd/B738.cvx", the form both tests look
    // for.
    HostObject* o = flyhost::api::CreateObject(7, "cvmd\\B738.cvx");
    ASSERT_NE(nullptr, o);
    flyhost::api::SetObjectNames(&o->ref, "ABC123", "ABC123 - ~B738");
    SPosition p{48.5 * 3600, 2.25 * 3600, 3500};
    flyhost::api::SetObjectPosition(&o->ref, &p);
    SVector v{1, 2, 3};
    flyhost::api::SetObjectVelocity(&o->ref, &v);
    flyhost::api::SetObjectSpeed(&o->ref, 5);
  }
  flyhost::PluginLink link_;  // not started: frames run the world only
  std::vector<std::string> printed_;
};

}  // namespace

TEST_F(TrafficCommandTest, ListingShowsNamesModelPlaceAndMotion) {
  flyhost::CommandRunner runner(link_, [this](const std::string& l) { printed_.push_back(l); });
  ASSERT_TRUE(runner.Execute("traffic").ok);
  // One line with the count, then one line for the single object.
  ASSERT_EQ(2u, printed_.size());
  EXPECT_EQ("1 traffic object(s)", printed_[0]);
  const std::string& line = printed_[1];
  for (const char* part :
       {"\"ABC123\"", "\"ABC123 - ~B738\"", "cvmd/B738.cvx", "lat 48.50000", "lon 2.25000",
        "alt 3500", "hdg 0.0", "speed 5.0", "velocity 1.0 2.0 3.0", "motion 0.0 0.0 0.0"})
    EXPECT_NE(std::string::npos, line.find(part)) << part << " in " << line;
}

TEST_F(TrafficCommandTest, ExpectTrafficByNameAndModelText) {
  flyhost::CommandRunner runner(link_, [this](const std::string& l) { printed_.push_back(l); });
  // A row that expects no match fails only when the time is up, so a short limit keeps the test
  // quick.
  ASSERT_TRUE(runner.Execute("timeout 0.2").ok);
  // The name must match whole and in the same case, so ABC12 and abc123 fail. For the model a part
  // of the path is enough, as B738 shows.
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"expect traffic ABC123", true},
      {"expect traffic ABC123 B738", true},
      {"expect traffic ABC123 cvmd/B738.cvx", true},
      {"expect traffic ABC123 C172", false},
      {"expect traffic ABC12", false},
      {"expect traffic abc123", false},
  };
  for (const Case& c : cases) {
    auto result = runner.Execute(c.line);
    EXPECT_EQ(c.ok, result.ok) << c.line << ": " << result.error;
    if (!c.ok) {
      // The error must name the model that is there, even when it was the name that did not match.
      EXPECT_NE(std::string::npos, result.error.find("cvmd/B738.cvx")) << result.error;
    }
  }
  EXPECT_FALSE(runner.Execute("expect traffic A B C").ok);
}
