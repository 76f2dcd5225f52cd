#include "weather/MetarFile.h"

#include <cstdio>
#include <ctime>

#include "platform/FolderFile.h"
#include "platform/HostThread.h"
#include "platform/Time.h"
#include "plugin/History.h"
#include "plugin/Log.h"
#include "plugin/HostApi.h"
#include "text/CTextString.h"
#include "weather/WeatherState.h"

namespace {

void ConvertPressure(CTextString& report) {
  int p = report.Find(" Q");
  if (p <= 0) return;
  CTextString oldGroup = report.Mid(p + 1, 5);
  CTextString value = report.Mid(p + 2, 4);
  char group[32];
  if (value == "////") {
    std::snprintf(group, sizeof group, "A1013");
  } else {
    long hundredths = value.ToLong() * 75;
    std::snprintf(group, sizeof group, "A%4d", int(hundredths * 0.03937007874015748));
  }
  CTextString::ReplaceAll(oldGroup, CTextString(group), report, 32767);
}

void RaiseCloudBases(CTextString& report, float elevation) {
  // The single-precision -0.01 is part of the result: 300 ft rises by 2.
  const int increment = -int(double(elevation) * double(-0.01f));
  for (const char* code : {"FEW", "SCT", "BKN", "OVC"}) {
    for (int q = report.Find(code); q >= 0; q = report.FindNext()) {
      long base = report.Mid(q + 3, 3).ToLong();
      char digits[24];
      std::snprintf(digits, sizeof digits, "%03ld", base + increment);
      report.Replace(q + 3, 3, CTextString(digits));
    }
  }
}

// A report from the network is one line of text: it ends at its first line
// break, and no other control character reaches the record.
void KeepOneLine(CTextString& report) {
  std::string text = report.Text();
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  for (char& c : text)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
  report = text.c_str();
}

}  // namespace

void FilterMetar(CTextString& report) {
  ConvertPressure(report);
  CTextString station = report.Mid(0, 4);
  int remarks = report.Find(" RMK ");
  if (remarks > 0) report.Left(remarks);
  CTextString::ReplaceAll(CTextString(" AUTO "), CTextString(" "), report, 32767);
  const NearestAirport& nearest = g_weatherState.nearestAirport;
  if (station == nearest.ident) RaiseCloudBases(report, nearest.elevation);
}

namespace {

constexpr const char* kWeatherFolder = "METAR";
constexpr const char* kWeatherFileName = "CVMetarTemp.txt";

std::string CurrentDirectory() { return platform::CurrentFolder(); }

// Each reason once, until a record is written again: the timer retries
// every 300 s and must not fill the history with the same line.
void TellRefused(const std::string& why) {
  if (why == g_weatherState.weatherFileRefusal) return;
  g_weatherState.weatherFileRefusal = why;
  ShowMessage(("Weather not applied: METAR/CVMetarTemp.txt refused, " + why).c_str());
}

}  // namespace

std::string WeatherFilePath() {
  return CurrentDirectory() + "/" + kWeatherFolder + "/" + kWeatherFileName;
}

void ApplyMetar(CTextString& report) {
  platform::AssertHostThread();
  const std::string path = WeatherFilePath();
  // Never through a link (it would overwrite what it points to) and never a
  // FIFO, which would hold the frame until somebody reads it.
  std::string why;
  std::FILE* file = platform::CreateStreamInFolder(CurrentDirectory() + "/" + kWeatherFolder,
                                                   kWeatherFileName, &why);
  if (!file) {
    TellRefused(why.empty() ? "the file cannot be opened" : why);
    return;
  }
  KeepOneLine(report);
  g_weatherState.lastMetar = report.Text();
  FilterMetar(report);

  std::time_t now = platform::Now();
  std::tm utc = platform::UtcCalendar(now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d\r\n", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
  // The record is written whole, however long the report.
  std::string record = std::string(stamp) + report.Text() + "\r\n\r\n";
  bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  if (std::fclose(file) != 0 || !written) {
    TellRefused("the record could not be written");
    return;
  }
  g_weatherState.weatherFileRefusal.clear();

  HostLoadMetarFile(path.c_str());
  ShowMessage("======> Local Metar updated");
  LogDetail("Filter METAR : " + std::string(report.Text()));
}
