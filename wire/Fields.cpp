#include "wire/Fields.h"

#include <climits>
#include <cstring>

#include "text/Decimal.h"

namespace wire {

size_t Fields::Start(size_t index) const {
  if (index < found_) return start_[index];
  if (ended_ && found_ < kKept) return kNone;
  // On from the last start kept (beyond the kept ones, from the last of them).
  size_t i = found_ - 1, at = start_[i];
  while (i < index) {
    const void* next =
        at < text_.size() ? std::memchr(text_.data() + at, delimiter_, text_.size() - at) : nullptr;
    if (!next) {
      if (found_ < kKept) ended_ = true;
      return kNone;
    }
    at = size_t(static_cast<const char*>(next) - text_.data()) + 1;
    ++i;
    if (i == found_ && found_ < kKept) start_[found_++] = at;
  }
  return at;
}

std::string_view Fields::At(size_t index) const {
  size_t start = Start(index);
  if (start == kNone) throw MissingField();
  std::string_view rest = text_.substr(start);
  size_t end = rest.find(delimiter_);
  return end == std::string_view::npos ? rest : rest.substr(0, end);
}

std::string_view Fields::From(size_t index) const {
  size_t start = Start(index);
  if (start == kNone) throw MissingField();
  return text_.substr(start);
}

long Fields::Long(size_t index) const {
  static_assert(sizeof(long) == sizeof(long long), "strtol and strtoll stop at the same values");
  return long(DecimalLongLong(At(index)));
}

int32_t Fields::Int32(size_t index) const {
  long long value = DecimalLongLong(At(index));
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

uint32_t Fields::Low32(size_t index) const { return uint32_t(DecimalLongLong(At(index))); }

std::optional<double> Fields::FiniteDouble(size_t index) const { return DecimalDouble(At(index)); }

}  // namespace wire
