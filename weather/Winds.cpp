#include "weather/Winds.h"

#include <cctype>
#include <string>

#include "plugin/Fence.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "text/FieldReader.h"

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

int32_t ReadValue(CFieldReader& fields, WindLayer& layer) {
  const std::string field = fields.Next();
  if (NotANumber(field)) layer.absurd = true;
  return DecimalInt32(field.c_str());
}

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
      layer.ceiling = ReadValue(fields, layer);
      layer.floor = ReadValue(fields, layer);
      for (int32_t& value : layer.wind) value = ReadValue(fields, layer);
      ReadValue(fields, layer);  // not used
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
