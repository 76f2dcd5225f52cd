#include "text/FieldReader.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtoll's value of the field, read within the field only: blanks, sign,
// digits; beyond the range it stops at LLONG_MIN or LLONG_MAX.
long long DecimalLongLong(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 0ULL - (unsigned long long)LLONG_MIN : LLONG_MAX;
  bool over = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    unsigned digit = unsigned(text[i] - '0');
    if (over || magnitude > (limit - digit) / 10) {
      over = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (over) return negative ? LLONG_MIN : LLONG_MAX;
  return negative ? (long long)(0ULL - magnitude) : (long long)magnitude;
}

// The decimal prefix of a field: blanks, sign, digits, point, exponent, so
// that nothing else is read (no hexadecimal, "inf", "nan"). The number's
// value, correctly rounded as strtod gives it; none beyond the range.
std::optional<double> DecimalDouble(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;
  auto digits = [&] {
    size_t from = i;
    while (i < n && IsDigit(text[i])) ++i;
    return i > from;
  };
  bool any = digits();
  if (i < n && text[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (!any) return 0.0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t mark = i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) i = mark;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Overflow or underflow: strtod tells which (it gives 0 or a tiny value
    // for the one, infinity for the other). Rare, so a copy is fine here.
    std::string number(text.substr(start, i - start));
    value = std::strtod(number.c_str(), nullptr);
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

int32_t DecimalInt32(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

CFieldReader::CFieldReader(const char* text, const char* delimiters)
    : text_(text ? text : ""),
      delimiters_(delimiters ? delimiters : ""),
      tokenizer_(text_.c_str(), delimiters_.c_str(), false, false),
      it_(tokenizer_.begin()) {}

std::string CFieldReader::Next() { return std::string(NextView()); }

std::string_view CFieldReader::NextView() {
  // The tokenizer decides whether a field exists: its iterator is at the end
  // exactly when reading the field would throw. Its own copy of the field is
  // not asked for (an allocation each, left unterminated when empty); the
  // text is taken from the line itself, up to the next delimiter.
  if (it_ == tokenizer_.end()) throw NoSuchElement();
  // One delimiter (the protocol's ':') is looked for with memchr.
  size_t end = delimiters_.size() == 1 ? text_.find(delimiters_[0], pos_)
                                       : text_.find_first_of(delimiters_, pos_);
  if (end == std::string::npos) end = text_.size();
  std::string_view field = std::string_view(text_).substr(pos_, end - pos_);
  pos_ = end + 1;
  ++it_;
  return field;
}

bool CFieldReader::HasMore() const { return it_ != tokenizer_.end(); }

std::string CFieldReader::Rest() {
  if (it_ == tokenizer_.end()) throw NoSuchElement();
  std::string rest = text_.substr(pos_);
  pos_ = text_.size() + 1;
  while (it_ != tokenizer_.end()) ++it_;
  return rest;
}

long CFieldReader::NextLong() {
  static_assert(sizeof(long) == sizeof(long long), "strtol and strtoll stop at the same values");
  return long(DecimalLongLong(NextView()));
}

int32_t CFieldReader::NextInt32() {
  long long value = DecimalLongLong(NextView());
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

uint32_t CFieldReader::NextLow32() { return uint32_t(DecimalLongLong(NextView())); }

std::optional<double> CFieldReader::NextFiniteDouble() { return DecimalDouble(NextView()); }
