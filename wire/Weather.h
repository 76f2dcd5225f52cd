// Weather lines: "#WD" wind layers and "$AR" METAR answers received, the
// "$AX" METAR and "#WX" weather requests sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/Fields.h"
#include "wire/Line.h"

namespace wire {

// "#WD": sender:recipient, then four layers of six values each: ceiling,
// floor, wind direction, speed, gusts, and one not used.
class WindsView {
 public:
  static constexpr int kLayers = 4;
  static constexpr int kLayerValues = 6;

  explicit WindsView(std::string_view body) : fields_(body) {}
  std::string_view Sender() const { return fields_.At(0); }
  std::string_view Recipient() const { return fields_.At(1); }
  // Value `index` (0 to 5) of layer `layer` (0 to 3), as its text.
  std::string_view Value(int layer, int index) const {
    return fields_.At(size_t(2 + layer * kLayerValues + index));
  }
  int32_t Int32(int layer, int index) const {
    return fields_.Int32(size_t(2 + layer * kLayerValues + index));
  }

 private:
  Fields fields_;
};

// "$AR": sender:recipient:kind:report (the kind "METAR").
class MetarAnswerView {
 public:
  explicit MetarAnswerView(std::string_view body) : fields_(body) {}
  std::string_view Sender() const { return fields_.At(0); }
  std::string_view Recipient() const { return fields_.At(1); }
  std::string_view Kind() const { return fields_.At(2); }
  std::string_view Report() const { return fields_.At(3); }

 private:
  Fields fields_;
};

// "$AX": the METAR of a station, from the server.
struct MetarRequest {
  static constexpr const char* kPrefix = "$AX";
  std::string_view sender, station;
};
void Write(const MetarRequest& request, LineOut& line);

// "#WX": the server's weather (its winds, "#WD") for a station.
struct WeatherRequest {
  static constexpr const char* kPrefix = "#WX";
  std::string_view sender, station;
};
void Write(const WeatherRequest& request, LineOut& line);

}  // namespace wire
