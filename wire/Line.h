// Where a built line goes: a line to send takes its fields one after the
// other, each given as text (the packet of net/ keeps the line's own rules:
// separators, control characters left out, its length).
#pragma once

#include <string_view>

namespace wire {

class LineOut {
 public:
  // One field after the last (the first after a three-character prefix
  // follows it directly).
  virtual void Field(std::string_view value) = 0;
  // Text without a separator.
  virtual void Raw(std::string_view value) = 0;
  // A field that must never be shown (the login's password).
  virtual void SecretField(std::string_view value) = 0;

 protected:
  ~LineOut() = default;
};

}  // namespace wire
