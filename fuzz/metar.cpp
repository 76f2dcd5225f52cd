// The METAR filter and the weather file: the input is a report as a server
// or the web might send it (after two bytes of the nearest airport's
// elevation and one that says whether the report is for that airport). The
// weather file must hold exactly one record, in the one file of the METAR
// folder, and the host loads it.
#include <dirent.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/support/Sim.h"
#include "text/CTextString.h"
#include "weather/MetarFile.h"
#include "weather/WeatherState.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsStampLine(const std::string& s) {  // "2026/12/18 13:05\r\n"
  const char* shape = "dddd/dd/dd dd:dd\r\n";
  if (s.size() != std::strlen(shape)) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i]) return false;
  return true;
}

// What the record must hold, worked out from the input and not taken from
// what ApplyMetar left in its argument: the text up to its first line
// break, other control characters as blanks, then the filter (whose own
// rules MetarFileTest pins).
std::string ExpectedBody(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  CTextString filtered(line.c_str());
  FilterMetar(filtered);
  return filtered.Text();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  fuzz::Sim& sim = fuzz::Sim::Get();
  int16_t elevation;
  std::memcpy(&elevation, data, 2);
  bool nearest = data[2] & 1;
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  text = text.c_str();  // what a C string can carry

  g_weatherState.Reset();
  g_weatherState.nearestAirport.elevation = elevation;
  if (nearest) std::strncpy(g_weatherState.nearestAirport.ident, text.substr(0, 4).c_str(), 4);

  const std::string expected = ExpectedBody(text);
  CTextString report(text.c_str());
  ApplyMetar(report);

  const std::string path = WeatherFilePath();
  std::string record = ReadFile(path);
  fuzz::Require(record.size() >= 22, "no record in the weather file");
  fuzz::Require(IsStampLine(record.substr(0, 18)), "the record starts with its time stamp");
  fuzz::Require(record.compare(record.size() - 4, 4, "\r\n\r\n") == 0, "the record's end");
  std::string body = record.substr(18, record.size() - 22);
  fuzz::Require(body == expected, "the file holds the filtered first line of the report");
  fuzz::Require(expected == report.Text(), "the report is filtered in place");
  for (unsigned char c : body)
    fuzz::Require(c >= 0x20 && c != 0x7f, "a control character in the weather record");

  int files = 0;
  if (DIR* dir = opendir((sim.root() + "/METAR").c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') {
        ++files;
        fuzz::Require(std::strcmp(e->d_name, "CVMetarTemp.txt") == 0,
                      std::string("another file in the METAR folder: ") + e->d_name);
      }
    closedir(dir);
  }
  fuzz::Require(files == 1, "the weather file is missing");
  fuzz::Require(sim.host().world.LastMetarFile() == path, "the host loaded the weather file");
  sim.host().output.Clear();
  return 0;
}
