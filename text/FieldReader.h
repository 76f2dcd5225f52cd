// Reads the fields of a protocol line or a table row one after the other
// with GNU Common C++'s StringTokenizer: no skipping of delimiter runs, no
// trimming, so "a::b:" has the fields a, "", b and "". Reading past the last
// field raises the tokenizer's NoSuchElementException.
#pragma once

#include <commoncpp/commoncpp.h>
#include <commoncpp/tokenizer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/Decimal.h"

class CFieldReader {
 public:
  using NoSuchElement = ost::StringTokenizer::NoSuchElementException;

  CFieldReader(const char* text, const char* delimiters);
  CFieldReader(const CFieldReader&) = delete;
  CFieldReader& operator=(const CFieldReader&) = delete;

  // The next field; throws NoSuchElement when there is none.
  std::string Next();
  // The same without a copy: valid as long as the reader.
  std::string_view NextView();
  bool HasMore() const;
  // Everything from the next field to the end, delimiters included (a text
  // that may hold them); throws NoSuchElement when there is no field. No
  // field is left after it.
  std::string Rest();

  // The next field as a number, read the standard decimal way: leading white
  // space, an optional sign, then digits up to the first character that does
  // not fit; a field without a number gives 0. Each throws NoSuchElement when
  // there is no field; they differ in what a number out of range gives.

  // strtol's value: beyond the range of long it stops at LONG_MIN or LONG_MAX.
  long NextLong();
  // Held to the 32-bit range: stops at INT32_MIN or INT32_MAX.
  int32_t NextInt32();
  // The low 32 bits of a 64-bit reading, so that 4294967295 and -1 are the
  // same word (packed fields).
  uint32_t NextLow32();
  // Also a decimal point and an exponent, but no hexadecimal, "inf" or "nan";
  // none when the value is beyond the range of double.
  std::optional<double> NextFiniteDouble();

 private:
  std::string text_;
  std::string delimiters_;
  ost::StringTokenizer tokenizer_;
  ost::StringTokenizer::iterator it_;
  size_t pos_ = 0;  // start of the next field in text_
};
