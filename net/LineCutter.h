// Cuts the received byte stream into lines. A line ends at a line feed; a
// carriage return just before it is not part of the text, while a line ended
// by a line feed alone keeps it. A line stays one line however long it is:
// its text is cut to the packet's 1023 characters and the rest, up to the
// line's end, is dropped, so no tail of a long line can pass for a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CLineCutter {
 public:
  static constexpr size_t kMaxText = 1023;

  // Appends every line that the bytes complete to lines.
  void Feed(const char* bytes, size_t count, std::vector<std::string>& lines);
  // Bytes of a line not yet ended (at most kMaxText + 1 are kept).
  bool InLine() const { return !current_.empty() || overlong_; }

 private:
  std::string current_;
  bool overlong_ = false;
};
