// Numbers read from one field of a line the standard decimal way, within
// the field only (never from the next one).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Text read the standard decimal way (as below), held to the 32-bit range.
int32_t DecimalInt32(const char* text);

// strtoll's value: leading blanks, an optional sign, then digits up to the
// first character that does not fit; no number gives 0. Beyond the range it
// stops at LLONG_MIN or LLONG_MAX.
long long DecimalLongLong(std::string_view text);
// Also a decimal point and an exponent, but no hexadecimal, "inf" or "nan";
// correctly rounded as strtod gives it; none beyond the range of double.
std::optional<double> DecimalDouble(std::string_view text);
