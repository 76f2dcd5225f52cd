// Helpers shared by the parts of flyhost's command language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/Windows.h"
#include "hostapi/HostTable.h"

namespace flyhost {

// The plug-in's main window and its history list, which the runner reads.
constexpr uint32_t kMainWindow = FourCC("cvMN");
constexpr uint32_t kHistory = FourCC("hist");
// The help menu's item that writes the live map's address into the history.
constexpr uint32_t kHelpMenu = FourCC("hlmn");
constexpr uint32_t kLiveMapItem = FourCC("lMap");
constexpr double kPi = 3.14159265358979323846;

inline CommandRunner::Result Fail(const std::string& why) {
  return CommandRunner::Result{false, false, why};
}
inline CommandRunner::Result Ok() { return CommandRunner::Result{}; }

// Whole-token numbers: false for anything but a plain number (integers
// within 32 bits).
bool ParseDouble(const std::string& text, double* out);
bool ParseInt(const std::string& text, long* out);
// The rest of the command from token `from` on, as one text.
std::string Rest(const std::vector<Token>& a, size_t from);
std::string Quote(const std::string& text);
const char* ControlKindName(ControlKind kind);
// What `expect text` compares: a pop-up shows its selected item.
std::string ShownText(const Control& c);
std::string DescribeControl(const Control& c, bool full);
// What may reach the terminal: control characters (C0, DEL and C1, in UTF-8
// or as single bytes) become '?', so no text rewrites the screen or rings
// the bell. A line break stays only when keepLineBreaks is set.
std::string ConsoleText(const std::string& text, bool keepLineBreaks);

}  // namespace flyhost
