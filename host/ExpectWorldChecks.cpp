// The checks of `expect` on flyhost's world: traffic, weather, recorded
// tones and files.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/CommandSupport.h"
#include "host/ExpectReaders.h"
#include "host/Host.h"
#include "host/Tone.h"
#include "platform/RegularFile.h"

namespace flyhost::expect {

// A traffic object of this name, optionally with the text in its model file.
bool ReadTraffic(const ExpectArgs& x, Condition* condition) {
  std::string name = x.a[2].text, model = x.a.size() == 4 ? x.a[3].text : "";
  *condition = [name, model](std::string* why) {
    auto traffic = Host::Get().world.Traffic();
    std::string seen;
    for (auto& t : traffic) {
      if (t.name == name && t.model.find(model) != std::string::npos) return true;
      seen += (seen.empty() ? "" : ", ") + Quote(t.name) + " " + t.model;
    }
    *why = traffic.empty() ? "no traffic object" : "traffic: " + seen;
    return false;
  };
  return true;
}

// A traffic object of this name within 0.01 degrees of a place.
bool ReadTrafficNear(const ExpectArgs& x, Condition* condition) {
  double lat = 0, lon = 0;
  try {
    lat = std::stod(x.a[3].text);
    lon = std::stod(x.a[4].text);
  } catch (...) {
    return false;
  }
  *condition = [name = x.a[2].text, lat, lon](std::string* why) {
    std::string seen = "no traffic object " + Quote(name);
    for (auto& t : Host::Get().world.Traffic()) {
      if (t.name != name) continue;
      double tlat = t.position.lat / 3600, tlon = t.position.lon / 3600;
      // Longitudes compare round the globe: 286.2 is -73.8.
      double dlon = std::fmod(std::fabs(tlon - lon), 360.0);
      if (std::fabs(tlat - lat) < 0.01 && std::min(dlon, 360.0 - dlon) < 0.01) return true;
      seen = Quote(name) + " at " + std::to_string(tlat) + " " + std::to_string(tlon);
    }
    *why = seen;
    return false;
  };
  return true;
}

bool ReadTrafficCount(const ExpectArgs& x, Condition* condition) {
  long n;
  if (!ParseInt(x.a[2].text, &n) || n < 0) return false;
  *condition = [n](std::string* why) {
    size_t count = Host::Get().world.Traffic().size();
    *why = std::to_string(count) + " traffic objects";
    return count == size_t(n);
  };
  return true;
}

// Most of a WAV file's energy at this frequency, above -50 dBFS.
bool ReadTone(const ExpectArgs& x, Condition* condition) {
  double hz = std::atof(x.a[3].text.c_str());
  *condition = [file = x.a[2].text, hz](std::string* why) {
    double share = 0, dbfs = 0;
    if (!ToneShare(file, hz, &share, &dbfs)) {
      *why = "no samples in " + Quote(file);
      return false;
    }
    *why = std::to_string(int(share * 100)) + "% of the energy at " + std::to_string(int(hz)) +
           " Hz, level " + std::to_string(int(dbfs)) + " dBFS";
    return share > 0.5 && dbfs > -50;
  };
  return true;
}

// A group of the applied METAR; "report" checks for a part of the line.
bool ReadWeather(const ExpectArgs& x, Condition* condition) {
  std::string field = x.a[2].text, text = Rest(x.a, 3);
  if (field != "station" && field != "wind" && field != "visibility" && field != "clouds" &&
      field != "pressure" && field != "report")
    return false;
  *condition = [field, text](std::string* why) {
    MetarWeather m = Host::Get().world.Metar();
    std::string clouds;
    for (auto& c : m.clouds) clouds += (clouds.empty() ? "" : " ") + c;
    std::string value = field == "station"      ? m.station
                        : field == "wind"       ? m.wind
                        : field == "visibility" ? m.visibility
                        : field == "clouds"     ? clouds
                        : field == "pressure"   ? m.pressure
                                                : m.report;
    *why = "the " + field + " is " + Quote(value);
    return field == "report" ? value.find(text) != std::string::npos : value == text;
  };
  return true;
}

// The three words of a band of the weather record.
bool ReadWind(const ExpectArgs& x, Condition* condition) {
  long band, words[3];
  if (!ParseInt(x.a[2].text, &band) || band < 0 || band > 14 || !ParseInt(x.a[3].text, &words[0]) ||
      !ParseInt(x.a[4].text, &words[1]) || !ParseInt(x.a[5].text, &words[2]))
    return false;
  *condition = [band, words](std::string* why) {
    WeatherRecord r = Host::Get().world.Weather();
    const int32_t* b = r.band[band];
    *why = "band " + std::to_string(band) + " holds " + std::to_string(b[0]) + " " +
           std::to_string(b[1]) + " " + std::to_string(b[2]);
    return b[0] == words[0] && b[1] == words[1] && b[2] == words[2];
  };
  return true;
}

namespace {

// The lines of the file (relative to the root) that contain the text; false
// when it cannot be read.
bool CountFileLines(const std::string& path, const std::string& text, long* count,
                    std::string* why) {
  std::string content, reason;
  // A server's record of a long run stays far below this.
  constexpr size_t kMaxRecordBytes = 64 << 20;
  if (platform::ReadRegularFile(path, &content, &reason, kMaxRecordBytes) !=
      platform::FileRead::kRead) {
    *why = "cannot read " + path + " (" + reason + ")";
    return false;
  }
  std::istringstream in(content);
  *count = 0;
  for (std::string fileLine; std::getline(in, fileLine);)
    *count += fileLine.find(text) != std::string::npos;
  return true;
}

}  // namespace

// A line of a file (relative to the root) containing the text, e.g. what a
// test server recorded.
bool ReadFileLine(const ExpectArgs& x, Condition* condition) {
  *condition = [path = x.a[2].text, text = Rest(x.a, 3)](std::string* why) {
    long count = 0;
    if (!CountFileLines(path, text, &count, why)) return false;
    if (count > 0) return true;
    *why = "no such line in " + path;
    return false;
  };
  return true;
}

// Exactly n lines of the file containing the text, e.g. a line sent twice.
bool ReadFileLineCount(const ExpectArgs& x, Condition* condition) {
  long wanted;
  if (!ParseInt(x.a[3].text, &wanted) || wanted < 0) return false;
  *condition = [path = x.a[2].text, wanted, text = Rest(x.a, 4)](std::string* why) {
    long count = 0;
    if (!CountFileLines(path, text, &count, why)) return false;
    if (count == wanted) return true;
    *why = std::to_string(count) + " such lines in " + path;
    return false;
  };
  return true;
}

}  // namespace flyhost::expect
