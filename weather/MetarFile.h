// The METAR filter and the weather file the simulator loads.
#pragma once

#include <string>

#include "hostapi/HostTable.h"

class CTextString;

// Pressure to inches, remarks cut, " AUTO " dropped, cloud bases of the
// nearest airport raised by its elevation; in place.
void FilterMetar(CTextString& report);
// Filters the report, writes it as the one record of the weather file and
// has the host load it. A file that cannot be written (a link in its place or
// in place of its folder, a FIFO, a folder, no METAR folder) changes nothing
// but the history, which tells the reason once.
void ApplyMetar(CTextString& report);
// "<current directory>/METAR/CVMetarTemp.txt".
std::string WeatherFilePath();
