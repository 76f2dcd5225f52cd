// The `weather` and `setting` commands.
#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Commands.h"
#include "host/Host.h"

namespace flyhost {

namespace {
// Bands 0 to 12 are 3000 ft deep: band 0 gives 3000-6000 and band 12 gives 39000-42000. The last
// two bands break that step, so their texts are fixed.
std::string BandRange(int band) {
  if (band < 13) return std::to_string(3000 * (band + 1)) + "-" + std::to_string(3000 * (band + 2));
  return band == 13 ? "42000-60000" : "60000 and above";
}
}  // namespace

CommandRunner::Result CommandRunner::ShowWeather(const Args& a) {
  if (a.size() != 1) return Fail(UsageOf("weather"));
  World& world = Host::Get().world;
  MetarWeather metar = world.Metar();
  Print("weather: " + DescribeWeather(metar));
  if (!metar.report.empty()) Print("  report: " + metar.report);
  WeatherRecord record = world.Weather();
  for (int band = 0; band < 15; ++band) {
    std::string words;
    for (int w = 0; w < 4; ++w) words += " " + std::to_string(record.band[band][w]);
    Print("  band " + std::to_string(band) + " (" + BandRange(band) + " ft):" + words);
  }
  return Ok();
}

CommandRunner::Result CommandRunner::Setting(const Args& a) {
  // Needs the command word, section, key and at least one word of value. The value is taken from
  // the fourth argument on, and the store tries to rewrite its file before the command answers.
  if (a.size() < 4) return Fail(UsageOf("setting"));
  Host::Get().settings.WriteString(a[1].text, a[2].text, Rest(a, 3));
  return Ok();
}

}  // namespace flyhost
