// flyhost's airport database and weather file as the plug-in reaches them
// through the table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/HostApi.h"
#include "tests/support/TempDir.h"

using flyhost::Host;
namespace api = flyhost::api;

namespace {
// The path is built from the source directory given at compile time, so the test does not depend
// on where it is run.
constexpr const char* kFixture = CORVA_SOURCE_DIR "/tests/support/airports.json";

// The host's positions count latitude and longitude in arc seconds, so 50 degrees become 180000.
// The altitude is a fixed 3000.
SPosition Deg(double lat, double lon) { return SPosition{lat * 3600, lon * 3600, 3000}; }
}  // namespace

TEST(AirportsTest, FixtureGivesTheCodedAirportsInTheRecordLayouts) {
  // The host is one object shared by the tests in this process, so each test here starts by
  // resetting it.
  Host::Get().Reset();
  std::string error;
  ASSERT_TRUE(Host::Get().airports.Load(kFixture, &error)) << error;

  // Entries without a code or a position are left out; the order stays.
  std::vector<std::string> idents;
  AirportNode* list = api::GetAirportList();
  for (const AirportNode* n = list; n; n = n->next) idents.push_back(n->ident);
  EXPECT_EQ((std::vector<std::string>{"EDDF", "EDFE", "EDDH", "HHX", "EDHL", "KJFK"}), idents);
  ASSERT_NE(nullptr, list);
  EXPECT_DOUBLE_EQ(50.0333333 * 3600, list->position.lat);
  EXPECT_DOUBLE_EQ(8.5705556 * 3600, list->position.lon);
  // A list handed out counts as out until FreeAirportList takes it back. The second free of the
  // same list must not bring the count below zero.
  EXPECT_EQ(1u, Host::Get().airports.ListsOut());
  api::FreeAirportList(list);
  api::FreeAirportList(list);  // a second time is ignored
  EXPECT_EQ(0u, Host::Get().airports.ListsOut());

  struct Case {
    SPosition at;
    const char* ident;
    float elevation;
    double nm;
  } cases[] = {
      {Deg(50.0333333, 8.5705556), "EDDF", 364, 0},
      {Deg(49.95, 8.65), "EDFE", 384, 0.7},
      {Deg(53.70, 10.03), "HHX", 40, 1.25},
      {Deg(40.0, -74.0), "KJFK", 13, 39.7},
  };
  for (const Case& c : cases) {
    NearestAirport record;
    // The record is filled with a pattern first, so a field or a string end that the call forgets
    // to write does not pass by luck.
    std::memset(&record, 0x55, sizeof record);
    float distance = -1;
    EXPECT_EQ(1, api::FindNearestAirport(&c.at, &record, &distance));
    EXPECT_STREQ(c.ident, record.ident);
    EXPECT_FLOAT_EQ(c.elevation, record.elevation);
    // The tolerance is a tenth of a mile plus one percent: about 0.5 for the 39.7 miles to KJFK.
    EXPECT_NEAR(c.nm, distance, 0.1 + c.nm * 0.01) << c.ident;
  }

  // The sorted search finds what a scan of the whole list finds, anywhere.
  list = api::GetAirportList();
  // The grid has 22 latitudes and 33 longitudes, 726 points in all, and reaches close to the date
  // line on both sides, where a search by sorted coordinates is easiest to get wrong.
  for (double lat = -80; lat <= 80; lat += 7.3) {
    for (double lon = -179; lon <= 180; lon += 11.1) {
      SPosition at = Deg(lat, lon);
      const AirportNode* best = nullptr;
      double bestFeet = 0;
      for (const AirportNode* n = list; n; n = n->next) {
        double d = api::GetDistance(&at, &n->position);
        if (!best || d < bestFeet) best = n, bestFeet = d;
      }
      NearestAirport record;
      float distance = 0;
      api::FindNearestAirport(&at, &record, &distance);
      EXPECT_STREQ(best->ident, record.ident) << lat << " " << lon;
    }
  }
  api::FreeAirportList(list);
}

TEST(AirportsTest, MissingOrBrokenFilesGiveNoAirports) {
  corvatest::TempDir dir;
  std::ofstream(dir.path() + "/broken.json") << "[{\"icao\": \"EDDF\", ";
  // The three paths are a file that does not exist, JSON cut off in the middle, and a directory.
  for (const std::string& path :
       {dir.path() + "/missing.json", dir.path() + "/broken.json", dir.path()}) {
    Host::Get().Reset();
    // A good file is loaded first, so the zero size below shows that a failed load drops the
    // airports it found in place.
    ASSERT_TRUE(Host::Get().airports.Load(kFixture));
    std::string error;
    EXPECT_FALSE(Host::Get().airports.Load(path, &error)) << path;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(0u, Host::Get().airports.Size());
    NearestAirport record;
    float distance = 5;
    SPosition p = Deg(50, 8);
    // With no airports the call returns 0 and still writes the record, leaving an empty ident.
    EXPECT_EQ(0, api::FindNearestAirport(&p, &record, &distance));
    EXPECT_EQ(0, record.ident[0]);
    EXPECT_EQ(nullptr, api::GetAirportList());
  }
}

TEST(AirportsTest, WeatherFileIsAppliedToTheWorld) {
  Host::Get().Reset();
  corvatest::TempDir dir;
  std::string path = dir.path() + "/CVMetarTemp.txt";
  // Binary mode keeps the carriage returns as written. The report stands on the second line, after
  // a line with the date.
  std::ofstream(path, std::ios::binary)
      << "2026/12/17 12:50\r\nEDDF 171250Z 27010KT 9999 FEW023 BKN048 13/08 A2991 NOSIG\r\n\r\n";
  EXPECT_EQ(1, api::LoadMetarFile(path.c_str()));
  auto m = Host::Get().world.Metar();
  EXPECT_EQ("EDDF", m.station);
  EXPECT_EQ("27010KT", m.wind);
  EXPECT_EQ("9999", m.visibility);
  EXPECT_EQ((std::vector<std::string>{"FEW023", "BKN048"}), m.clouds);
  EXPECT_EQ("A2991", m.pressure);

  // A file that holds no report leaves the weather as it was.
  std::ofstream(path, std::ios::binary) << "2026/12/17 12:50\r\n";
  EXPECT_EQ(0, api::LoadMetarFile(path.c_str()));
  // A directory cannot be read as a report either, and it too leaves the earlier station in place.
  EXPECT_EQ(0, api::LoadMetarFile(dir.path().c_str()));
  EXPECT_EQ("EDDF", Host::Get().world.Metar().station);

  // The parser is also called directly with other forms: a variable wind, visibility in statute
  // miles, and a cloud group with four digits.
  auto kjfk = flyhost::ParseMetar("KJFK 171251Z VRB03KT 10SM OVC1009 A3002");
  EXPECT_EQ("VRB03KT", kjfk.wind);
  EXPECT_EQ("10SM", kjfk.visibility);
  EXPECT_EQ((std::vector<std::string>{"OVC1009"}), kjfk.clouds);
  EXPECT_EQ("A3002", kjfk.pressure);
}
