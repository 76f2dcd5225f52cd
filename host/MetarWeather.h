// The weather flyhost's world takes from a METAR file: the station and the
// wind, visibility, cloud and pressure groups of its report.
#pragma once

#include <string>
#include <vector>

namespace flyhost {

struct MetarWeather {
  std::string station;
  std::string report;               // the whole report line
  std::string wind;                 // e.g. "27010KT", empty when none
  std::string visibility;           // e.g. "9999", "10SM", "CAVOK"
  std::vector<std::string> clouds;  // e.g. "FEW023", "BKN048"
  std::string pressure;             // e.g. "A2991"
};

// Reads a weather file: a time stamp line, then the report. False (and why)
// when it is missing, not a regular file or holds no report.
bool ReadMetarFile(const std::string& path, MetarWeather* weather, std::string* error);
// The groups of one report line.
MetarWeather ParseMetar(const std::string& report);
// One line for people: "EDDF wind 27010KT visibility 9999 ...".
std::string DescribeWeather(const MetarWeather& weather);

}  // namespace flyhost
