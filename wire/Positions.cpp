#include "wire/Positions.h"

#include "text/CTextString.h"

namespace wire {

namespace {

// Formats through the shared number format, which keeps the last one set.
void NumberField(LineOut& line, float value, const char* format) {
  CTextString text;
  text.AssignNumber(double(value), format);
  line.Field(text.Text());
}

}  // namespace

void Write(const PilotPosition& report, LineOut& line) {
  const char mode[2] = {report.transponderMode, 0};
  line.Raw(mode);
  line.Field(report.callsign);
  NumberField(line, report.transponderCode, "%04.0f");
  line.Field("1");
  NumberField(line, report.latitude, "%2.5f");
  NumberField(line, report.longitude, "%3.5f");
  NumberField(line, report.altitude, "%.0f");
  NumberField(line, report.groundSpeed, "%.0f");
  line.Field(CTextString(static_cast<unsigned long>(report.attitude.Packed())).Text());
  line.Field("0");
}

}  // namespace wire
