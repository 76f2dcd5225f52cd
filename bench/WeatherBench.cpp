// The host-thread work of the weather: the nearest-airport look-up and one
// step of the station search, over an airport list of the real data's size
// (about 7200 airports), and the METAR filter.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/BenchPlugin.h"
#include "plugin/HostApi.h"
#include "text/CTextString.h"
#include "text/FixedText.h"
#include "weather/MetarFile.h"
#include "weather/StationFinder.h"
#include "weather/WeatherState.h"

namespace {

void Airports(size_t n) {
  BenchPlugin();
  if (flyhost::Host::Get().airports.Size() == n) return;
  std::mt19937 random(42);
  std::uniform_real_distribution<double> lat(-60 * 3600.0, 70 * 3600.0),
      lon(-180 * 3600.0, 180 * 3600.0);
  std::vector<flyhost::Airport> list;
  for (size_t i = 0; i < n; ++i)
    list.push_back(
        {"A" + std::to_string(1000 + i % 9000), SPosition{lat(random), lon(random), 100}});
  flyhost::Host::Get().airports.Set(std::move(list));
}

void BM_FindNearestAirport(benchmark::State& state) {
  Airports(size_t(state.range(0)));
  SPosition at{50.05 * 3600, 8.58 * 3600, 3000};
  NearestAirport record;
  float distance;
  for (auto _ : state) {
    HostFindNearestAirport(&at, &record, &distance);
    benchmark::DoNotOptimize(record);
    at.lon += 1;  // a plane that moves
  }
}
BENCHMARK(BM_FindNearestAirport)->Arg(7200);

void BM_StationFinderNext(benchmark::State& state) {
  Airports(size_t(state.range(0)));
  const SPosition at{50.05 * 3600, 8.58 * 3600, 3000};
  auto finder = std::make_unique<CStationFinder>(at, "EDDF");
  for (auto _ : state) {
    const char* next = finder->Next();
    if (!next) {  // run out: start over without timing the restart
      state.PauseTiming();
      finder = std::make_unique<CStationFinder>(at, "EDDF");
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(BM_StationFinderNext)->Arg(7200);

void BM_FilterMetar(benchmark::State& state) {
  BenchPlugin();
  CopyField(g_weatherState.nearestAirport.ident, "EDDF");
  g_weatherState.nearestAirport.elevation = 364;
  for (auto _ : state) {
    CTextString report("EDDF 171250Z 27010KT 9999 FEW020 SCT030 BKN045 13/08 Q1013 NOSIG RMK BLU");
    FilterMetar(report);
    benchmark::DoNotOptimize(report.Text());
  }
}
BENCHMARK(BM_FilterMetar);

}  // namespace

BENCHMARK_MAIN();
