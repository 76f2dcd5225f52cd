#include "wire/Fields.h"

#include <climits>
#include <cstring>

#include "text/Decimal.h"

namespace wire {

namespace {

// The top bit of each byte of the word that equals the delimiter (pattern is
// the delimiter in every byte); exact, no borrow between bytes.
inline uint64_t DelimiterBytes(uint64_t word, uint64_t pattern) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

void Fields::IndexNow() const {
  indexed_ = true;
  // Locals, so that the scan keeps them in registers.
  const char* const data = text_.data();
  const size_t size = text_.size();
  const char delimiter = delimiter_;
  size_t* const starts = start_;
  size_t kept = 1;
  starts[0] = 0;
  // A position's fields are short: eight bytes at a time over the first
  // ones; past them (a long text) memchr.
  const size_t quick = size < 128 ? size : 128;
  size_t at = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t pattern = uint64_t(static_cast<unsigned char>(delimiter)) * 0x0101010101010101ULL;
  // The word at base, without its bytes before at (already seen).
  auto scanWord = [&](size_t base) {
    uint64_t word;
    std::memcpy(&word, data + base, sizeof word);
    uint64_t found = DelimiterBytes(word, pattern) & (~uint64_t(0) << ((at - base) * 8));
    for (; found; found &= found - 1) {
      if (kept == kKept) return false;
      starts[kept++] = base + size_t(__builtin_ctzll(found) >> 3) + 1;
    }
    return true;
  };
  if (quick >= 8) {
    for (; at + 8 <= quick; at += 8)
      if (!scanWord(at)) {
        more_ = true;
        kept_ = kept;
        return;
      }
    // The last bytes as the end of the word before quick.
    if (at < quick) {
      if (!scanWord(quick - 8)) {
        more_ = true;
        kept_ = kept;
        return;
      }
      at = quick;
    }
  }
#endif
  for (; at < quick; ++at) {
    if (data[at] != delimiter) continue;
    if (kept == kKept) {
      more_ = true;
      kept_ = kept;
      return;
    }
    starts[kept++] = at + 1;
  }
  while (const void* next = at < size ? std::memchr(data + at, delimiter, size - at) : nullptr) {
    at = size_t(static_cast<const char*>(next) - data) + 1;
    if (kept == kKept) {
      more_ = true;
      break;
    }
    starts[kept++] = at;
  }
  kept_ = kept;
}

size_t Fields::FarStart(size_t index) const {
  if (index < kept_) return start_[index];
  if (!more_) return kNone;
  // On from the last kept start.
  size_t at = start_[kKept - 1];
  for (size_t i = kKept - 1; i < index; ++i) {
    const void* next =
        at < text_.size() ? std::memchr(text_.data() + at, delimiter_, text_.size() - at) : nullptr;
    if (!next) return kNone;
    at = size_t(static_cast<const char*>(next) - text_.data()) + 1;
  }
  return at;
}

std::string_view Fields::FarAt(size_t index) const {
  const size_t start = FarStart(index);
  if (start == kNone) throw MissingField();
  std::string_view rest = text_.substr(start);
  return rest.substr(0, rest.find(delimiter_));
}

std::string_view Fields::From(size_t index) const {
  Index();
  const size_t start = FarStart(index);
  if (start == kNone) throw MissingField();
  return text_.substr(start);
}

// long is 32 bits on Windows: the reading stops at its range, as strtol's.
long Fields::Long(size_t index) const {
  long long value = DecimalLongLong(At(index));
  if (value > LONG_MAX) return LONG_MAX;
  if (value < LONG_MIN) return LONG_MIN;
  return long(value);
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
