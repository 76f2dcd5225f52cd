#include "net/LineCutter.h"

#include <cstring>

void CLineCutter::Feed(const char* bytes, size_t count, std::vector<std::string>& lines) {
  const char* end = bytes + count;
  while (bytes < end) {
    const char* feed = static_cast<const char*>(std::memchr(bytes, '\n', size_t(end - bytes)));
    const char* stop = feed ? feed : end;
    // One byte beyond the text is kept, for the carriage return of "\r\n".
    size_t room = kMaxText + 1 - current_.size();
    size_t n = size_t(stop - bytes);
    if (n > room) {
      n = room;
      overlong_ = true;
    }
    current_.append(bytes, n);
    if (!feed) return;
    if (!overlong_) {
      if (!current_.empty() && current_.back() == '\r')
        current_.pop_back();
      else
        current_ += '\n';
    }
    if (current_.size() > kMaxText) current_.resize(kMaxText);
    // A copy, so that the next line is cut into the room this one had.
    lines.push_back(current_);
    current_.clear();
    overlong_ = false;
    bytes = feed + 1;
  }
}
