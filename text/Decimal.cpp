#include "text/Decimal.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

int32_t DecimalInt32(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}
