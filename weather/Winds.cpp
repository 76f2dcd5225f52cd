#include "weather/Winds.h"

#include <string>

#include "plugin/Fence.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "text/FieldReader.h"

namespace {

struct WindLayer {
  int32_t ceiling, floor, wind[3];
};

bool LayerReachesBand(const WindLayer& layer, int band) {
  if (band < 13) return layer.ceiling >= 3000 * (band + 1) && layer.floor < 3000 * (band + 2);
  if (band == 13) return layer.ceiling >= 42000 && layer.floor < 60000;
  return layer.ceiling >= 60000;
}

}  // namespace

void handleWD(CPacket* packet) {
  Fenced("****> handleWD - Corvalink: Exception caught. Notify author.", [&] {
    WeatherRecord record{};
    HostGetWeather(&record);
    CFieldReader fields(PacketBody(*packet), ":");
    fields.Next();  // sender
    fields.Next();  // recipient
    WindLayer layers[4];
    for (WindLayer& layer : layers) {
      layer.ceiling = fields.NextInt32();
      layer.floor = fields.NextInt32();
      for (int32_t& value : layer.wind) value = fields.NextInt32();
      fields.Next();  // not used
    }
    for (const WindLayer& layer : layers)
      for (int band = 0; band < 15; ++band)
        if (LayerReachesBand(layer, band))
          for (int word = 0; word < 3; ++word) record.band[band][word] = layer.wind[word];
    HostSetWeather(&record);
    ShowMessage("======> Local Winds Updated");
  });
}
