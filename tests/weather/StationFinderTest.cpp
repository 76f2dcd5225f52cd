#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/PluginFixture.h"
#include "weather/StationFinder.h"

namespace {

using corvatest::PluginFixture;

// An airport this many NM north (negative: south) of 0/0.
flyhost::Airport At(const char* ident, double nmNorth) {
  return flyhost::Airport{ident, SPosition{nmNorth * 60.0, 0, 0}};
}

class StationFinderTest : public PluginFixture {};

TEST_F(StationFinderTest, WalksOutwardSkippingTheExcludedAndTheFar) {
  host().airports.Set({
      At("BBBB", -10),  // as far as AAAA, but listed first
      At("AAAA", 10),
      At("NEAR", 10.05),  // within 0.1 NM beyond a proposal: never proposed
      At("EXCL", 5),
      At("DDDD", 20),
      At("FARR", 1001),
  });
  std::vector<std::string> proposed;
  float firstDistance = 0;
  {
    CStationFinder finder(SPosition{0, 0, 3000}, "EXCL");
    EXPECT_EQ(1u, host().airports.ListsOut());
    EXPECT_FLOAT_EQ(0, finder.Distance());
    for (const char* s = finder.Next(); s; s = finder.Next()) {
      proposed.push_back(s);
      if (proposed.size() == 1) firstDistance = finder.Distance();
    }
    EXPECT_EQ(nullptr, finder.Next());  // stays run out
  }
  EXPECT_EQ((std::vector<std::string>{"BBBB", "DDDD"}), proposed);
  EXPECT_NEAR(10.0, firstDistance, 0.01);
  EXPECT_EQ(0u, host().airports.ListsOut());  // the list went back
}

TEST_F(StationFinderTest, NoAirportsProposeNothing) {
  CStationFinder finder(SPosition{0, 0, 0}, "");
  EXPECT_EQ(nullptr, finder.Next());
}

}  // namespace
