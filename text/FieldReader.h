// Reads the fields of a protocol line or a table row one after the other
// with GNU Common C++'s StringTokenizer: no skipping of delimiter runs, no
// trimming, so "a::b:" has the fields a, "", b and "". Reading past the last
// field raises the tokenizer's NoSuchElementException.
#pragma once

#include <commoncpp/commoncpp.h>
#include <commoncpp/tokenizer.h>

#include <string>

class CFieldReader {
 public:
  using NoSuchElement = ost::StringTokenizer::NoSuchElementException;

  CFieldReader(const char* text, const char* delimiters);
  CFieldReader(const CFieldReader&) = delete;
  CFieldReader& operator=(const CFieldReader&) = delete;

  // The next field; throws NoSuchElement when there is none.
  std::string Next();
  bool HasMore() const;

 private:
  std::string text_;
  std::string delimiters_;
  ost::StringTokenizer tokenizer_;
  ost::StringTokenizer::iterator it_;
  size_t pos_ = 0;  // start of the next field in text_
};
