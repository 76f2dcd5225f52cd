#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/Dispatch.h"
#include "net/Packet.h"
#include "tests/support/PluginFixture.h"
#include "weather/Winds.h"

namespace {

using corvatest::PluginFixture;

class WindsTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();
    // Word 3 and untouched bands must keep what the simulator had.
    WeatherRecord record{};
    for (int b = 0; b < 15; ++b)
      for (int w = 0; w < 4; ++w) record.band[b][w] = -(100 * b + w);
    host().world.SetWeather(record);
    before_ = record;
  }
  void Wd(const std::string& layers) {
    std::unique_ptr<CPacket> packet(CPacket::FromLine(("#WDSERVER:ME:" + layers).c_str()));
    HandView<&handleWD>(packet.get());
  }
  // Which bands carry the given three values after the line.
  std::string BandsWith(int a, int b, int c) {
    WeatherRecord now = host().world.Weather();
    std::string bands;
    for (int k = 0; k < 15; ++k) {
      EXPECT_EQ(before_.band[k][3], now.band[k][3]) << "word 3 of band " << k;
      if (now.band[k][0] == a && now.band[k][1] == b && now.band[k][2] == c)
        bands += (bands.empty() ? "" : ",") + std::to_string(k);
    }
    return bands;
  }
  static std::string Quiet(int n) {  // layers that reach no band
    std::string s;
    for (int i = 0; i < n; ++i) s += ":0:0:0:0:0:0";
    return s;
  }
  WeatherRecord before_{};
};

TEST_F(WindsTest, LayersFillTheBandsTheyReach) {
  struct Case {
    int ceiling, floor;
    const char* bands;
  } cases[] = {
      {12000, 0, "0,1,2,3"},   {2500, 0, ""},
      {9000, 6000, "1,2"},  // floor 6000 is not below band 0's top
      {65000, 61000, "14"},    {65000, 0, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14"},
      {45000, 40000, "12,13"},
  };
  for (const Case& c : cases) {
    host().world.SetWeather(before_);
    Wd(std::to_string(c.ceiling) + ":" + std::to_string(c.floor) + ":270:25:-5:9" + Quiet(3));
    EXPECT_EQ(c.bands, BandsWith(270, 25, -5)) << c.ceiling << "/" << c.floor;
    EXPECT_EQ("======> Local Winds Updated", LastHistoryLine());
  }
}

TEST_F(WindsTest, LaterLayerWinsAndOthersStay) {
  Wd("18000:12000:100:10:1:0:21000:15000:200:20:2:0" + Quiet(2));
  EXPECT_EQ("3", BandsWith(100, 10, 1));
  EXPECT_EQ("4,5,6", BandsWith(200, 20, 2));
  WeatherRecord now = host().world.Weather();
  EXPECT_EQ(before_.band[0][0], now.band[0][0]);
  EXPECT_EQ(before_.band[14][2], now.band[14][2]);
}

TEST_F(WindsTest, ShortOrGarbledLinesChangeNothing) {
  Wd("12000:0:270:25:-5:9" + Quiet(2) + ":0:0:0:0:0");  // one field short
  EXPECT_EQ("", BandsWith(270, 25, -5));
  EXPECT_EQ("****> handleWD - Corvalink: Exception caught. Notify author.", LastHistoryLine());
  // Text where numbers belong reads as 0; huge numbers stay in range.
  Wd("x:y:1:2:3:4:99999999999999:0:7:8:9:0" + Quiet(2));
  EXPECT_EQ("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14", BandsWith(7, 8, 9));
}

// Layers no weather has: the bands they would reach keep what they had, the
// other layers of the line still apply.
TEST_F(WindsTest, AbsurdLayersLeaveTheirBandsUnchanged) {
  struct Case {
    const char* layer;
    bool applied;
  } cases[] = {
      {"12000:0:270:25:0:0", true},           {"12000:0:270:400:0:0", true},
      {"12000:0:270:401:0:0", false},         {"12000:0:270:-5:0:0", false},
      {"12000:-100:270:25:0:0", false},       {"-12000:0:270:25:0:0", false},
      {"12000:0:nan:25:0:0", false},          {"12000:0:270:NaN:0:0", false},
      {"12000:0:270:25:0:-inf", false},       {"INF:0:270:25:0:0", false},
      {"12000:0:270:99999999999:0:0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    host().world.SetWeather(before_);
    // The second layer is sound: it lands above the first's bands.
    Wd(std::string(c.layer) + ":30000:24000:90:40:0:0" + Quiet(2));
    WeatherRecord now = host().world.Weather();
    for (int band = 0; band < 4; ++band)
      for (int word = 0; word < 3; ++word)
        EXPECT_EQ(!c.applied, now.band[band][word] == before_.band[band][word])
            << "band " << band << " word " << word;
    EXPECT_EQ("7,8,9", BandsWith(90, 40, 0));
    EXPECT_EQ("======> Local Winds Updated", LastHistoryLine());
  }
}

}  // namespace
