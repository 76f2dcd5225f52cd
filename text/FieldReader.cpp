#include "text/FieldReader.h"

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
