// The readers of `expect`'s rows on the world and the windows (the rows
// themselves: host/ExpectChecks.cpp). Each makes its condition from the
// words of the line, or answers false when they do not fit.
#pragma once

#include "host/ExpectChecks.h"

namespace flyhost::expect {

// host/ExpectWorldChecks.cpp
bool ReadTraffic(const ExpectArgs& x, Condition* condition);
bool ReadTrafficNear(const ExpectArgs& x, Condition* condition);
bool ReadTrafficCount(const ExpectArgs& x, Condition* condition);
bool ReadTone(const ExpectArgs& x, Condition* condition);
bool ReadWeather(const ExpectArgs& x, Condition* condition);
bool ReadWind(const ExpectArgs& x, Condition* condition);
bool ReadFileLine(const ExpectArgs& x, Condition* condition);
bool ReadFileLineCount(const ExpectArgs& x, Condition* condition);

// host/ExpectWindowChecks.cpp
bool ReadOpen(const ExpectArgs& x, Condition* condition);
bool ReadClosed(const ExpectArgs& x, Condition* condition);
bool ReadTop(const ExpectArgs& x, Condition* condition);
bool ReadOpened(const ExpectArgs& x, Condition* condition);
bool ReadCount(const ExpectArgs& x, Condition* condition);
bool ReadCell(const ExpectArgs& x, Condition* condition);
bool ReadText(const ExpectArgs& x, Condition* condition);
bool ReadChecked(const ExpectArgs& x, Condition* condition);

}  // namespace flyhost::expect
