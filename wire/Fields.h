// The fields of one received line, read where the line lies: a field is the
// text between two delimiters (no skipping of delimiter runs, no trimming),
// so "a::b:" has the fields a, "", b and "", and every line has at least
// one. A field is found only when it is asked for; asking for one the line
// does not have throws MissingField, which the handler's fence turns into
// its own history line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

namespace wire {

class MissingField : public std::exception {
 public:
  const char* what() const noexcept override { return "the line has no such field"; }
};

class Fields {
 public:
  // The text must outlive the reader (it is the received line itself).
  explicit Fields(std::string_view text, char delimiter = ':')
      : text_(text), delimiter_(delimiter) {}

  bool Has(size_t index) const {
    Index();
    return index < kept_ || (more_ && FarStart(index) != kNone);
  }
  // Field `index` (from 0); throws MissingField when there is none.
  std::string_view At(size_t index) const {
    Index();
    if (index + 1 < kept_)
      return text_.substr(start_[index], start_[index + 1] - 1 - start_[index]);
    if (index + 1 == kept_ && !more_) return text_.substr(start_[index]);
    return FarAt(index);
  }
  // Everything from field `index` to the end, delimiters included (a text
  // that may hold them); throws MissingField when there is no such field.
  std::string_view From(size_t index) const;

  // Field `index` as a number, read the standard decimal way (text/Decimal.h);
  // they differ in what a number out of range gives.
  // strtol's value: beyond the range of long it stops at LONG_MIN or LONG_MAX.
  long Long(size_t index) const;
  // Held to the 32-bit range: stops at INT32_MIN or INT32_MAX.
  int32_t Int32(size_t index) const;
  // The low 32 bits of a 64-bit reading, so that 4294967295 and -1 are the
  // same word (packed fields).
  uint32_t Low32(size_t index) const;
  // None when the value is beyond the range of double.
  std::optional<double> FiniteDouble(size_t index) const;

 private:
  static constexpr size_t kNone = size_t(-1);
  static constexpr size_t kKept = 32;  // field starts kept; a line's usual fields

  // Finds the field starts, as far as kKept, once: the first accessor.
  void Index() const {
    if (!indexed_) IndexNow();
  }
  void IndexNow() const;
  // Past the kept fields, or missing.
  size_t FarStart(size_t index) const;
  std::string_view FarAt(size_t index) const;

  std::string_view text_;
  char delimiter_;
  mutable bool indexed_ = false;
  mutable bool more_ = false;  // fields follow the kept ones
  mutable size_t kept_ = 0;
  // start_[0] is 0, start_[i] follows the i-th delimiter.
  mutable size_t start_[kKept];
};

}  // namespace wire
