#include "host/MetarWeather.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace flyhost {

namespace {

constexpr long kMaxFileBytes = 64 * 1024;

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to || to > s.size()) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit((unsigned char)s[i])) return false;
  return true;
}

bool IsWind(const std::string& g) {
  size_t kt = g.rfind("KT");
  if (kt == std::string::npos || kt + 2 != g.size() || kt < 5) return false;
  return (g.compare(0, 3, "VRB") == 0 || AllDigits(g, 0, 3)) && std::isdigit((unsigned char)g[3]);
}

bool IsCloud(const std::string& g) {
  for (const char* code : {"FEW", "SCT", "BKN", "OVC"})
    if (g.compare(0, 3, code) == 0 && g.size() >= 6 && AllDigits(g, 3, 6)) return true;
  return false;
}

bool IsVisibility(const std::string& g) {
  if (g == "CAVOK") return true;
  if (g.size() == 4 && AllDigits(g, 0, 4)) return true;
  return g.size() > 2 && g.compare(g.size() - 2, 2, "SM") == 0 &&
         std::isdigit((unsigned char)g[0]);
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
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail("no such file");
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_size > kMaxFileBytes) return fail("too large");
  std::ifstream in(path, std::ios::binary);
  std::string stamp, report;
  if (!in || !std::getline(in, stamp) || !std::getline(in, report)) return fail("no report");
  if (!report.empty() && report.back() == '\r') report.pop_back();
  if (report.empty()) return fail("no report");
  if (weather) *weather = ParseMetar(report);
  return true;
}

std::string DescribeWeather(const MetarWeather& w) {
  if (w.station.empty()) return "no METAR loaded";
  std::string clouds;
  for (auto& c : w.clouds) clouds += (clouds.empty() ? "" : " ") + c;
  auto shown = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  return w.station + " wind " + shown(w.wind) + " visibility " + shown(w.visibility) +
         " clouds " + shown(clouds) + " pressure " + shown(w.pressure);
}

}  // namespace flyhost
