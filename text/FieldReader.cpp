#include "text/FieldReader.h"

#include <climits>
#include <cstdlib>

#include "text/Decimal.h"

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

// long is 32 bits on Windows: the reading stops at its range, as strtol's.
long CFieldReader::NextLong() {
  long long value = DecimalLongLong(NextView());
  if (value > LONG_MAX) return LONG_MAX;
  if (value < LONG_MIN) return LONG_MIN;
  return long(value);
}

int32_t CFieldReader::NextInt32() {
  long long value = DecimalLongLong(NextView());
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

uint32_t CFieldReader::NextLow32() { return uint32_t(DecimalLongLong(NextView())); }

std::optional<double> CFieldReader::NextFiniteDouble() { return DecimalDouble(NextView()); }
