#include "weather/Winds.h"

#include <cctype>
#include <string>

#include "plugin/Fence.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "wire/Weather.h"

namespace {

struct WindLayer {
  int32_t ceiling, floor, wind[3];  // the wind: direction, speed (knots), gusts
  bool absurd = false;              // applies to no band
};

constexpr int32_t kMaxWindKnots = 400;

// "nan" or "inf" where a number belongs: read as 0 it would still be a lie.
bool NotANumber(const std::string& field) {
  size_t i = field.find_first_not_of(" \t+-");
  if (i == std::string::npos) return false;
  std::string word = field.substr(i, 3);
  for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
  return word == "nan" || word == "inf";
}

int32_t ReadValue(const wire::WindsView& winds, int layerIndex, int& value, WindLayer& layer) {
  const int index = value++;
  if (NotANumber(std::string(winds.Value(layerIndex, index)))) layer.absurd = true;
  return winds.Int32(layerIndex, index);
}

bool LayerReachesBand(const WindLayer& layer, int band) {
  if (band < 13) return layer.ceiling >= 3000 * (band + 1) && layer.floor < 3000 * (band + 2);
  if (band == 13) return layer.ceiling >= 42000 && layer.floor < 60000;
  return layer.ceiling >= 60000;
}

}  // namespace

void handleWD(const wire::WindsView& winds) {
  Fenced("****> handleWD - Corvalink: Exception caught. Notify author.", [&] {
    WeatherRecord record{};
    HostGetWeather(&record);
    winds.Sender();
    winds.Recipient();
    WindLayer layers[wire::WindsView::kLayers];
    for (int i = 0; i < wire::WindsView::kLayers; ++i) {
      WindLayer& layer = layers[i];
      int value = 0;  // the next of the layer's values
      layer.ceiling = ReadValue(winds, i, value, layer);
      layer.floor = ReadValue(winds, i, value, layer);
      for (int32_t& wind : layer.wind) wind = ReadValue(winds, i, value, layer);
      ReadValue(winds, i, value, layer);  // not used
      // A layer no weather has leaves the bands as the simulator had them.
      const int32_t speed = layer.wind[1];
      if (layer.ceiling < 0 || layer.floor < 0 || speed < 0 || speed > kMaxWindKnots)
        layer.absurd = true;
    }
    for (const WindLayer& layer : layers)
      for (int band = 0; band < 15; ++band)
        if (!layer.absurd && LayerReachesBand(layer, band))
          for (int word = 0; word < 3; ++word) record.band[band][word] = layer.wind[word];
    HostSetWeather(&record);
    ShowMessage("======> Local Winds Updated");
  });
}
