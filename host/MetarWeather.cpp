/*
 * Turns a weather file into the groups of a METAR report and prints them as one line.
 * ReadMetarFile skips the time stamp and passes the second line to ParseMetar, which sorts the
 * words by their shape. A word that no test takes remains only in the full report text.
 */
#include "host/MetarWeather.h"

#include <cctype>
#include <sstream>

#include "platform/RegularFile.h"

namespace flyhost {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to || to > s.size()) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit((unsigned char)s[i])) return false;
  return true;
}

bool IsWind(const std::string& g) {
  size_t kt = g.rfind("KT");
  // KT must end the group with at least five characters before it, which also makes reading g[3]
  // valid. "27010KT" passes with KT at 5, and so does "VRB03KT".
  if (kt == std::string::npos || kt + 2 != g.size() || kt < 5) return false;
  return (g.compare(0, 3, "VRB") == 0 || AllDigits(g, 0, 3)) && std::isdigit((unsigned char)g[3]);
}

bool IsCloud(const std::string& g) {
  // Only the three height digits are checked, so "BKN048CB" counts and is stored whole.
  for (const char* code : {"FEW", "SCT", "BKN", "OVC"})
    if (g.compare(0, 3, code) == 0 && g.size() >= 6 && AllDigits(g, 3, 6)) return true;
  return false;
}

bool IsVisibility(const std::string& g) {
  if (g == "CAVOK") return true;
  if (g.size() == 4 && AllDigits(g, 0, 4)) return true;
  // The size check keeps the subtraction from wrapping on short words; "10SM" passes.
  return g.size() > 2 && g.compare(g.size() - 2, 2, "SM") == 0 && std::isdigit((unsigned char)g[0]);
}

bool IsPressure(const std::string& g) {
  return g.size() == 5 && (g[0] == 'A' || g[0] == 'Q') && AllDigits(g, 1, 5);
}

}  // namespace

MetarWeather ParseMetar(const std::string& report) {
  MetarWeather w;
  w.report = report;
  std::istringstream in(report);
  std::string group;
  bool first = true;
  // The first wind, visibility and pressure win, so a later "9999" does not replace the
  // visibility; cloud groups are all collected in order.
  while (in >> group) {
    if (first) {
      w.station = group;
      first = false;
    } else if (w.wind.empty() && IsWind(group)) {
      w.wind = group;
    } else if (w.visibility.empty() && IsVisibility(group)) {
      w.visibility = group;
    } else if (IsCloud(group)) {
      w.clouds.push_back(group);
    } else if (w.pressure.empty() && IsPressure(group)) {
      w.pressure = group;
    }
  }
  return w;
}

bool ReadMetarFile(const std::string& path, MetarWeather* weather, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  std::string content, why;
  if (platform::ReadRegularFile(path, &content, &why, kMaxFileBytes) != platform::FileRead::kRead)
    return fail(why.c_str());
  std::istringstream in(content);
  std::string stamp, report;
  // A file with just the time stamp line fails at the second getline.
  if (!in || !std::getline(in, stamp) || !std::getline(in, report)) return fail("no report");
  // getline leaves the carriage return of a CRLF line ending.
  if (!report.empty() && report.back() == '\r') report.pop_back();
  if (report.empty()) return fail("no report");
  // The caller's weather is written only here, so a failed read leaves it unchanged.
  if (weather) *weather = ParseMetar(report);
  return true;
}

std::string DescribeWeather(const MetarWeather& w) {
  if (w.station.empty()) return "no METAR loaded";
  std::string clouds;
  for (auto& c : w.clouds) clouds += (clouds.empty() ? "" : " ") + c;
  auto shown = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  return w.station + " wind " + shown(w.wind) + " visibility " + shown(w.visibility) + " clouds " +
         shown(clouds) + " pressure " + shown(w.pressure);
}

}  // namespace flyhost
