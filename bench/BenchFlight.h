// The own aircraft for the benchmarks with traffic: "ME" at 48.5 N 2.25 E,
// 3500 ft (in the host and as last read), pilots shown up to 100 NM, and no
// weather request while the benchmark runs.
#pragma once

#include "atc/Radio.h"
#include "bench/BenchPlugin.h"
#include "host/Host.h"
#include "net/Identity.h"
#include "plugin/PluginState.h"

// The idle callback, for the benchmark's frames.
inline IdleCallbackFn FlyAmongTraffic() {
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  CopyField(g_identity.callsign, "ME");
  g_pluginState.trafficDistanceLimit = 100;
  flyhost::Host::Get().world.UpdateUser([](flyhost::UserAircraft& user) {
    user.position = {48.5 * 3600, 2.25 * 3600, 3500};
  });
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  g_pluginState.weatherCountdown = 1e9f;
  return idle;
}
