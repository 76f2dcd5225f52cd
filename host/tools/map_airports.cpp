// Makes the live map's airport file from the airport data that scripts/setup
// fetches: one compact JSON list the page draws by zoom, without the fields
// the map has no use for.
//   map_airports IN.json OUT.json
// Entries without a code or a place on the earth are left out; a file that is
// not a JSON list of airports gives no output file and exit status 1.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

constexpr size_t kMaxInputBytes = 64L << 20;
constexpr size_t kMaxNameBytes = 64;

int Fail(const std::string& why) {
  std::fprintf(stderr, "map_airports: %s\n", why.c_str());
  return 1;
}

std::string Text(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::string();
  std::string text = it->get<std::string>();
  return text == "\\N" ? std::string() : text;  // the data's "no value"
}

bool Number(const nlohmann::json& entry, const char* key, double* out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return false;
  *out = it->get<double>();
  return std::isfinite(*out);
}

// Four decimals of a degree: some 11 m, closer than the map can draw.
double Rounded(double degrees) { return std::round(degrees * 1e4) / 1e4; }

// A name cut at a character's start, never inside a UTF-8 sequence.
std::string Shortened(std::string name) {
  if (name.size() <= kMaxNameBytes) return name;
  size_t end = kMaxNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: map_airports IN.json OUT.json");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  std::string content;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (content.size() > kMaxInputBytes) return Fail("the airport data is larger than 64 MB");
  nlohmann::json list = nlohmann::json::parse(content, nullptr, false);
  if (list.is_discarded() || !list.is_array()) return Fail("not a JSON list of airports");

  // [code, name, latitude, longitude, elevation in feet, 1 when it has
  // scheduled service (an IATA code): drawn from further out]
  nlohmann::json airports = nlohmann::json::array();
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    const std::string code = Text(entry, "icao");
    double lat = 0, lon = 0, elevation = 0;
    if (code.empty() || code.size() > 8 || !Number(entry, "latitude", &lat) ||
        !Number(entry, "longitude", &lon) || std::abs(lat) > 90 || std::abs(lon) > 180)
      continue;
    Number(entry, "altitude", &elevation);
    const int major = Text(entry, "iata").empty() ? 0 : 1;
    airports.push_back({code, Shortened(Text(entry, "name")), Rounded(lat), Rounded(lon),
                        std::lround(elevation), major});
  }
  // Invalid UTF-8 in a name becomes U+FFFD instead of failing the file.
  const std::string out = nlohmann::json{{"airports", airports}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out << '\n';
    if (!file.flush()) return Fail(std::string("cannot write ") + temporary);
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0)
    return Fail(std::string("cannot write ") + argv[2]);
  std::printf("map_airports: %zu airports into %s\n", airports.size(), argv[2]);
  return 0;
}
