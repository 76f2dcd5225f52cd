#include "text/FieldReader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// The decimal prefix of a field: blanks, sign, digits, point, exponent. Cut
// out first so that strtod takes nothing else (no hexadecimal, "inf", "nan").
std::string DecimalPrefix(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  auto digits = [&] {
    size_t from = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i > from;
  };
  bool any = digits();
  if (i < n && text[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (any && i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t mark = i++;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) i = mark;
  }
  return any ? text.substr(start, i - start) : std::string();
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

std::string CFieldReader::Next() {
  // The tokenizer decides whether a field exists (and throws when not). Its
  // copy of an empty field is left unterminated, so the text is taken from
  // the line itself: the characters up to the next delimiter.
  (void)*it_;
  size_t end = text_.find_first_of(delimiters_, pos_);
  if (end == std::string::npos) end = text_.size();
  std::string field = text_.substr(pos_, end - pos_);
  pos_ = end + 1;
  ++it_;
  return field;
}

bool CFieldReader::HasMore() const { return it_ != tokenizer_.end(); }

std::string CFieldReader::Rest() {
  (void)*it_;
  std::string rest = text_.substr(pos_);
  pos_ = text_.size() + 1;
  while (it_ != tokenizer_.end()) ++it_;
  return rest;
}

long CFieldReader::NextLong() { return std::strtol(Next().c_str(), nullptr, 10); }

int32_t CFieldReader::NextInt32() { return DecimalInt32(Next().c_str()); }

uint32_t CFieldReader::NextLow32() { return uint32_t(std::strtoll(Next().c_str(), nullptr, 10)); }

std::optional<double> CFieldReader::NextFiniteDouble() {
  std::string number = DecimalPrefix(Next());
  double value = number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}
