// Position lines: a pilot's "@" report (sent and received), a controller's
// "%" report, and the "#DA"/"#DP" log-offs of controllers and pilots.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "wire/Fields.h"
#include "wire/Line.h"

namespace wire {

// Pitch, bank and heading in 360/1024 degree steps, packed 10 bits each
// into one word: pitch in the top bits, then bank, heading, and two zero bits.
struct Attitude {
  uint32_t pitch = 0, bank = 0, heading = 0;

  uint32_t Packed() const { return ((((pitch << 10) | bank) << 10) | heading) << 2; }
  static Attitude Unpacked(uint32_t packed) {
    return Attitude{packed >> 22, (packed >> 12) & 1023, (packed >> 2) & 1023};
  }
};

// A pilot's report as received (the text after "@"):
//   mode:callsign:squawk:1:latitude:longitude:altitude:ground speed:attitude:0
class PilotPositionView {
 public:
  explicit PilotPositionView(std::string_view body) : fields_(body) {}

  std::string_view TransponderMode() const { return fields_.At(0); }
  std::string_view Callsign() const { return fields_.At(1); }
  std::string_view TransponderCode() const { return fields_.At(2); }
  std::string_view Fixed() const { return fields_.At(3); }
  // Degrees, and feet; none beyond the range of double.
  std::optional<double> Latitude() const { return fields_.FiniteDouble(4); }
  std::optional<double> Longitude() const { return fields_.FiniteDouble(5); }
  std::optional<double> Altitude() const { return fields_.FiniteDouble(6); }
  int32_t GroundSpeed() const { return fields_.Int32(7); }  // knots
  Attitude PackedAttitude() const { return Attitude::Unpacked(fields_.Low32(8)); }
  std::string_view Last() const { return fields_.At(9); }

 private:
  Fields fields_;
};

// The own report as sent; the numbers as the user aircraft has them.
struct PilotPosition {
  static constexpr const char* kPrefix = "@";
  char transponderMode = 'S';
  std::string_view callsign;
  float transponderCode = 0;          // written with four digits
  float latitude = 0, longitude = 0;  // degrees, five decimals
  float altitude = 0;                 // feet, whole
  float groundSpeed = 0;              // knots, whole
  Attitude attitude;
};
void Write(const PilotPosition& report, LineOut& line);

// A controller's report (the text after "%"):
//   callsign:frequency:facility:visual range:rating[:latitude[:longitude]]
class ControllerPositionView {
 public:
  explicit ControllerPositionView(std::string_view body) : fields_(body) {}

  std::string_view Callsign() const { return fields_.At(0); }
  std::string_view Frequency() const { return fields_.At(1); }
  // A listed controller's line may stop after the callsign.
  bool HasFrequency() const { return fields_.Has(1); }
  std::string_view Facility() const { return fields_.At(2); }
  int32_t VisualRange() const { return fields_.Int32(3); }
  int32_t Rating() const { return fields_.Int32(4); }
  // The position may be left out.
  bool HasLatitude() const { return fields_.Has(5); }
  std::optional<double> Latitude() const { return fields_.FiniteDouble(5); }
  bool HasLongitude() const { return fields_.Has(6); }
  std::optional<double> Longitude() const { return fields_.FiniteDouble(6); }

 private:
  Fields fields_;
};

// "#DA" (a controller) and "#DP" (a pilot) logging off: callsign[:...]
class LogOffView {
 public:
  explicit LogOffView(std::string_view body) : fields_(body) {}
  std::string_view Callsign() const { return fields_.At(0); }

 private:
  Fields fields_;
};
using ControllerLogOffView = LogOffView;
using PilotLogOffView = LogOffView;

}  // namespace wire
