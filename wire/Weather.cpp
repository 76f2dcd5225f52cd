#include "wire/Weather.h"

namespace wire {

void Write(const MetarRequest& request, LineOut& line) {
  line.Field(request.sender);
  line.Field("SERVER");
  line.Field("METAR");
  line.Field(request.station);
}

void Write(const WeatherRequest& request, LineOut& line) {
  line.Field(request.sender);
  line.Field("SERVER");
  line.Field(request.station);
}

}  // namespace wire
