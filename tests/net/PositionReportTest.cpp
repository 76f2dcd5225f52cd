// The own "@" report and its packed attitude, from the real host's aircraft.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "atc/Radio.h"
#include "net/PositionReport.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PluginFixture.h"
#include "text/CTextString.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
double Radians(double degrees) { return degrees * kPi / 180.0; }

class PackAttitudeTest : public corvatest::PluginFixture {};

// Each angle is wrapped into one turn, scaled by 1024/360 and cut to a whole number: 359.9 gives
// 1023.7, so 1023. Pitch starts at bit 22, bank at bit 12 and heading at bit 2, leaving the lowest
// two bits zero. A pitch of -10 becomes 350, then 995, which sets the top bit, so the sum has to
// be printed as unsigned.
TEST_F(PackAttitudeTest, TenBitsEachForPitchBankAndHeading) {
  struct Case {
    double pitch, heading, bank;  // degrees
    const char* packed;
  } cases[] = {
      {0, 90, 0, "1024"},     // 256 << 2
      {0, 359.9, 0, "4092"},  // 1023 << 2
      {0, 0, 0, "0"},
      {0, -90, 0, "3072"},         // wrapped to 270: 768 << 2
      {10, 90, 350, "121517056"},  // 28 << 22 | 995 << 12 | 256 << 2
      {-10, 0, 10, "4173447168"},  // 995 << 22 | 28 << 12: above 2^31
      {0, 450, 0, "1024"},         // a full turn more
  };
  for (const Case& c : cases) {
    flyhost::UserAircraft user = host().world.User();
    // The host's order is pitch, heading, bank, while the packed order puts bank before heading.
    user.orientation = {Radians(c.pitch), Radians(c.heading), Radians(c.bank)};
    host().world.SetUser(user);
    EXPECT_STREQ(c.packed, PackAttitude().Text())
        << "pitch " << c.pitch << " heading " << c.heading << " bank " << c.bank;
  }
}

class PositionReportTest : public corvatest::NetFixture {
 protected:
  struct Aircraft {
    int mode = 3, reply = 0;
    float code = 1200;
    // Latitude is in degrees here but longitude is already in seconds of arc, so Report multiplies
    // only the latitude by 3600.
    double latDeg = 48.5, lonArcSec = 2.25 * 3600, alt = 3500, knots = 120, heading = 90;
  };

  // One report of the given aircraft as the server receives it.
  std::string Report(const Aircraft& a) {
    flyhost::UserAircraft user = host().world.User();
    user.transponderMode = a.mode;
    user.replyLight = a.reply;
    user.transponderCode = a.code;
    user.position = {a.latDeg * 3600, a.lonArcSec, a.alt};
    user.speedKnots = a.knots;
    user.verticalSpeedFpm = 0;
    user.orientation = {0, Radians(a.heading), 0};
    host().world.SetUser(user);
    // The count is taken before the report goes out, so the wait below cannot match an "@" line
    // from an earlier case.
    size_t from = server().LineCount();
    // The aircraft must be in the host before this call, and the parameters must be refreshed
    // before the report is sent, or the line could carry the previous aircraft's values.
    UpdateFlyParameters();
    handlePositionUpdate();
    std::string line;
    EXPECT_TRUE(server().WaitForLine("@", 5000, &line, from));
    return line;
  }
};

TEST_F(PositionReportTest, StandbyReportLine) {
  ConnectAs("ABC123");
  // The default heading of 90 degrees packs to 256 << 2, the 1024 near the end.
  EXPECT_EQ("@S:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0", Report(Aircraft{}));
  // The last format set stays for everyone else.
  EXPECT_STREQ("%.0f", CTextString::NumberFormat());
}

TEST_F(PositionReportTest, FieldVariants) {
  ConnectAs("ABC123");
  struct Case {
    const char* what;
    Aircraft aircraft;
    const char* line;
  };
  Aircraft code43;
  // The code is padded to four digits, so 43 goes out as 0043.
  code43.code = 43;
  Aircraft west;
  // 1270800 / 3600 is 353, and east longitudes past 180 are sent as negative west ones: 353 - 360
  // = -7.
  west.lonArcSec = 1270800;  // 353 degrees
  Aircraft backwards;
  // A negative speed is reported as 0, not as its absolute value.
  backwards.knots = -40;
  Aircraft replying;
  // Mode 6 with the reply light on gives "Y", while mode 5 with the light off gives "N" and the
  // default mode 3 gives "S".
  replying.mode = 6;
  replying.reply = 1;
  Aircraft modeA;
  modeA.mode = 5;
  Aircraft south;
  south.latDeg = -33.946;
  south.lonArcSec = 151.177 * 3600;
  south.alt = 21.4;
  south.knots = 0;
  south.heading = 0;
  const Case cases[] = {
      {"code 43", code43, "@S:ABC123:0043:1:48.50000:2.25000:3500:120:1024:0"},
      {"353 degrees east", west, "@S:ABC123:1200:1:48.50000:-7.00000:3500:120:1024:0"},
      {"negative speed", backwards, "@S:ABC123:1200:1:48.50000:2.25000:3500:0:1024:0"},
      {"mode C replying", replying, "@Y:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0"},
      {"mode A", modeA, "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0"},
      {"southern", south, "@S:ABC123:1200:1:-33.94600:151.17700:21:0:0:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, Report(c.aircraft)) << c.what;
}

TEST_F(PositionReportTest, AltitudeCorrectionIsTakenOff) {
  ConnectAs("ABC123");
  // The correction is subtracted from the host's altitude: 3500 - 500 = 3000. The other fields
  // stay as in the standby line.
  g_pluginState.altitudeCorrection = 500;
  EXPECT_EQ("@S:ABC123:1200:1:48.50000:2.25000:3000:120:1024:0", Report(Aircraft{}));
}

}  // namespace
