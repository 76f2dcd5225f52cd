// Position lines both ways: a line decodes to its values, and the values
// encode to the line, so the "@" we send and the "@" we read cannot drift
// apart.
#include <gtest/gtest.h>

#include <string>

#include "net/Packet.h"
#include "text/FieldReader.h"
#include "wire/Positions.h"

namespace {

struct Report {
  const char* line;
  char mode;
  const char* callsign;
  float code;
  double latitude, longitude, altitude;
  int32_t groundSpeed;
  wire::Attitude attitude;
  uint32_t packed;
};

// Pitch, bank and heading all differ, so that any two swapped show.
const Report kReports[] = {
    {"@N:ABC123:1200:1:48.50000:2.25000:3500:120:121517056:0",
     'N',
     "ABC123",
     1200,
     48.5,
     2.25,
     3500,
     120,
     {28, 995, 256},
     121517056},
    {"@S:N12345:0042:1:-33.94610:151.17720:-12:0:4173455352:0",
     'S',
     "N12345",
     42,
     -33.9461,
     151.1772,
     -12,
     0,
     {995, 29, 1022},
     4173455352},
    {"@Y:X:7700:1:0.00000:-0.50000:41000:480:4:0",
     'Y',
     "X",
     7700,
     0,
     -0.5,
     41000,
     480,
     {0, 0, 1},
     4},
};

std::string Line(const wire::PilotPosition& report) {
  CPacket packet(wire::PilotPosition::kPrefix);
  Write(report, packet);
  return packet.text;
}

}  // namespace

TEST(WirePositions, PilotReportBothWays) {
  for (const Report& r : kReports) {
    EXPECT_EQ(r.packed, r.attitude.Packed()) << r.line;
    const wire::PilotPositionView view(std::string_view(r.line).substr(1));
    EXPECT_EQ(std::string(1, r.mode), view.TransponderMode()) << r.line;
    EXPECT_EQ(r.callsign, view.Callsign()) << r.line;
    EXPECT_EQ(int32_t(r.code), DecimalInt32(std::string(view.TransponderCode()).c_str())) << r.line;
    EXPECT_EQ("1", view.Fixed());
    EXPECT_DOUBLE_EQ(r.latitude, *view.Latitude()) << r.line;
    EXPECT_DOUBLE_EQ(r.longitude, *view.Longitude()) << r.line;
    EXPECT_DOUBLE_EQ(r.altitude, *view.Altitude()) << r.line;
    EXPECT_EQ(r.groundSpeed, view.GroundSpeed()) << r.line;
    const wire::Attitude attitude = view.PackedAttitude();
    EXPECT_EQ(r.attitude.pitch, attitude.pitch) << r.line;
    EXPECT_EQ(r.attitude.bank, attitude.bank) << r.line;
    EXPECT_EQ(r.attitude.heading, attitude.heading) << r.line;
    EXPECT_EQ("0", view.Last());

    wire::PilotPosition sent;
    sent.transponderMode = r.mode;
    sent.callsign = r.callsign;
    sent.transponderCode = r.code;
    sent.latitude = float(r.latitude);
    sent.longitude = float(r.longitude);
    sent.altitude = float(r.altitude);
    sent.groundSpeed = float(r.groundSpeed);
    sent.attitude = r.attitude;
    EXPECT_EQ(r.line, Line(sent));
  }
}

TEST(WirePositions, ShortReportsMissTheirLastFields) {
  const wire::PilotPositionView shortReport("N:ME:1200");
  EXPECT_EQ("ME", shortReport.Callsign());
  EXPECT_EQ("1200", shortReport.TransponderCode());
  EXPECT_THROW(shortReport.Fixed(), wire::MissingField);
  EXPECT_THROW(shortReport.PackedAttitude(), wire::MissingField);
  const wire::PilotPositionView noLast("N:A:1200:1:48.5:2.25:3500:120:1024");
  EXPECT_EQ(256u, noLast.PackedAttitude().heading);
  EXPECT_THROW(noLast.Last(), wire::MissingField);
}

TEST(WirePositions, ControllerReportAndLogOffs) {
  struct Case {
    const char* body;
    const char* callsign;
    const char* frequency;
    int32_t range, rating;
    bool hasLatitude, hasLongitude;
    double latitude, longitude;
  } cases[] = {
      {"LFPG_TWR:18200:4:30:5:49.00972:2.54778", "LFPG_TWR", "18200", 30, 5, true, true, 49.00972,
       2.54778},
      {"EDDF_APP:20100:5:150:7:50.0333", "EDDF_APP", "20100", 150, 7, true, false, 50.0333, 0},
      {"KJFK_GND:21900:3:5:3", "KJFK_GND", "21900", 5, 3, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const wire::ControllerPositionView view(c.body);
    EXPECT_EQ(c.callsign, view.Callsign()) << c.body;
    EXPECT_EQ(c.frequency, view.Frequency()) << c.body;
    EXPECT_EQ(c.range, view.VisualRange()) << c.body;
    EXPECT_EQ(c.rating, view.Rating()) << c.body;
    ASSERT_EQ(c.hasLatitude, view.HasLatitude()) << c.body;
    ASSERT_EQ(c.hasLongitude, view.HasLongitude()) << c.body;
    if (c.hasLatitude) EXPECT_DOUBLE_EQ(c.latitude, *view.Latitude()) << c.body;
    if (c.hasLongitude) EXPECT_DOUBLE_EQ(c.longitude, *view.Longitude()) << c.body;
  }
  EXPECT_THROW(wire::ControllerPositionView("A:1:2:3").Rating(), wire::MissingField);
  EXPECT_EQ("LFPG_TWR", wire::ControllerLogOffView("LFPG_TWR:ABC").Callsign());
  EXPECT_EQ("", wire::PilotLogOffView("").Callsign()) << "an empty line has one empty field";
}
