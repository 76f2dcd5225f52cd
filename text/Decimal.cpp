#include "text/Decimal.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// The powers of ten that are exact doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) { return unsigned(c - '0') < 10; }
// As isspace has it; what starts a number is no blank in any locale, and is
// the usual first character, so the library is rarely asked.
bool IsBlank(char c) {
  if (IsDigit(c) || c == '-' || c == '+' || c == '.') return false;
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// strtoll's value of the field, read within the field only: blanks, sign,
// digits; beyond the range it stops at LLONG_MIN or LLONG_MAX.
[[gnu::noinline]] long long AnyLongLong(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned long long magnitude = 0;
  const unsigned long long limit = negative ? 0ULL - (unsigned long long)LLONG_MIN : LLONG_MAX;
  bool over = false;
  // Eighteen digits stay below the limit: only the next ones are checked.
  for (size_t digits = 0; i < n && IsDigit(text[i]); ++i, ++digits) {
    unsigned digit = unsigned(text[i] - '0');
    if (digits >= 18 && (over || magnitude > (limit - digit) / 10)) {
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
[[gnu::noinline]] std::optional<double> AnyDouble(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;
  // The digits as one integer: exact while there are at most 19 of them.
  const char* p = text.data() + i;
  const char* const last = text.data() + n;
  const char* const digitsStart = p;
  uint64_t mantissa = 0;
  while (p < last && IsDigit(*p)) mantissa = mantissa * 10 + unsigned(*p++ - '0');
  size_t digits = size_t(p - digitsStart);
  size_t decimals = 0;
  if (p < last && *p == '.') {
    const char* const fractionStart = ++p;
    while (p < last && IsDigit(*p)) mantissa = mantissa * 10 + unsigned(*p++ - '0');
    decimals = size_t(p - fractionStart);
    digits += decimals;
  }
  const bool any = digits > 0;
  i = size_t(p - text.data());
  if (!any) return 0.0;
  bool exponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t mark = i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digitsFrom = i;
    while (i < n && IsDigit(text[i])) ++i;
    exponent = i > digitsFrom;
    if (!exponent) i = mark;
  }
  // A position's usual numbers: both the integer (at most 2^53) and the
  // power of ten are exact doubles, so their quotient is rounded once, as
  // strtod rounds it.
  if (!exponent && digits <= 19 && mantissa <= (uint64_t(1) << 53) && decimals <= 22) {
    const double value = double(mantissa) / kPowers[decimals];
    return negative ? -value : value;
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

// A field that is only a sign and digits (a line's usual number) is read in
// one pass; anything else by the whole reading above.
long long DecimalLongLong(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const char* const digitsStart = p;
  uint64_t magnitude = 0;
  for (unsigned digit; p != end && (digit = unsigned(*p - '0')) < 10; ++p)
    magnitude = magnitude * 10 + digit;
  const size_t digits = size_t(p - digitsStart);
  if (p != end || digits == 0 || digits > 18) return AnyLongLong(text);
  return negative ? -(long long)magnitude : (long long)magnitude;
}

// A field that is only a sign, digits and a point, with at most 2^53 as its
// digits, is the quotient of two exact doubles; anything else is read by the
// whole reading above, which gives the same for these.
std::optional<double> DecimalDouble(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const char* const digitsStart = p;
  uint64_t mantissa = 0;
  unsigned digit;
  for (; p != end && (digit = unsigned(*p - '0')) < 10; ++p) mantissa = mantissa * 10 + digit;
  size_t digits = size_t(p - digitsStart), decimals = 0;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    for (; p != end && (digit = unsigned(*p - '0')) < 10; ++p) mantissa = mantissa * 10 + digit;
    decimals = size_t(p - fractionStart);
    digits += decimals;
  }
  if (p != end || digits == 0 || digits > 19 || mantissa > (uint64_t(1) << 53) || decimals > 22)
    return AnyDouble(text);
  const double value = double(mantissa) / kPowers[decimals];
  return negative ? -value : value;
}

int32_t DecimalInt32(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}
