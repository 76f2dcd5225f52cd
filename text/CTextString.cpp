/*
 * Holds a byte string in one owned new[] buffer, with its length beside it and a NUL after the
 * last byte. Assigning text, part of a text or a number goes through SetBytes and appending goes
 * through AppendBytes, while repeating, inserting and erasing work on the buffer directly. The
 * buffer may be null while the string is empty, so reads go through Text(), which then returns a
 * static empty text. All strings in the process share one number format and one running search:
 * Find starts the search, FindNext continues it on the same string, and a format given once stays
 * in force for later numbers.
 */
#include "text/CTextString.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace {

const char kEmpty[] = "";
const char kDefaultFormat[] = "%0.4f";

// Plain pointers and a constant-initialised string: usable by other modules'
// globals however the linker orders their construction and destruction.
const char* s_numberFormat = kDefaultFormat;  // kDefaultFormat or a new[] copy
CTextString s_searchPattern;
// Atomic because every thread's strings look at it when they go; only the
// host thread's strings are ever searched.
std::atomic<const CTextString*> s_searchSubject{nullptr};
// Offset of the last hit in the subject, or -1 when no search is running.
int s_searchPos = -1;

// Gives the format copy back when the module is unloaded.
struct FormatRelease {
  // Pointing back at the default matters as much as the delete[]: a string outliving this object
  // can still format numbers.
  ~FormatRelease() {
    if (s_numberFormat != kDefaultFormat) delete[] s_numberFormat;
    s_numberFormat = kDefaultFormat;
  }
} s_formatRelease;

// Null counts as length 0. Lengths are kept as int, so a text beyond INT32_MAX is refused with
// bad_alloc instead of being cut by the cast.
int LengthOf(const char* t) {
  if (!t) return 0;
  size_t n = std::strlen(t);
  if (n > INT32_MAX) throw std::bad_alloc();
  return static_cast<int>(n);
}

// The test for n > 0 keeps memcpy from being called with the null buffer of an empty string.
void Put(char* dst, const char* src, long long n) {
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

// The number's text in the current format, at most 39 characters.
int FormatNumber(double v, char (&buf)[40]) {
  // snprintf returns the length it wanted, not what it stored: 1e50 in the default format wants 56
  // characters, but only 39 and the NUL fit, so the result is clamped.
  int n = std::snprintf(buf, sizeof buf, s_numberFormat, v);
  if (n < 0) n = 0;
  return std::min(n, 39);
}

}  // namespace

// ---------------------------------------------------------------- construction

CTextString::CTextString(const char* t) : CTextString() { Assign(t); }

CTextString::CTextString(char c, int count) : CTextString() { AssignRepeat(c, count); }

CTextString::CTextString(const char* t, int pos, int count) : CTextString() {
  AssignSub(t, pos, count);
}

// Delegating to the default constructor first matters, because SetBytes reads capacity and may
// delete[] the old text.
CTextString::CTextString(const CTextString& other) : CTextString() { Assign(other); }

CTextString::CTextString(const CTextString& other, int pos, int count) : CTextString() {
  AssignSub(other, pos, count);
}

CTextString::CTextString(long value) : CTextString() { AssignNumber(value); }

CTextString::CTextString(unsigned long value) : CTextString() { AssignNumber(value); }

CTextString::CTextString(float value, const char* format) : CTextString() {
  AssignNumber(static_cast<double>(value), format);
}

CTextString::CTextString(double value, const char* format) : CTextString() {
  AssignNumber(value, format);
}

CTextString::~CTextString() {
  // A later string at this address must not pass for the search subject.
  if (s_searchSubject.load(std::memory_order_relaxed) == this) ResetSearch();
  delete[] text;
  text = nullptr;
  length = capacity = 0;
}

// ---------------------------------------------------------------- storage

int CTextString::CapacityFor(long long n) {
  // The result counts the NUL. Up to 16 characters give 17 bytes; beyond that the room grows in
  // steps of 8, so 17 to 24 characters give 25 bytes and 25 characters give 33.
  long long c = 16;
  if (n > 16) c += (n - 16 + 7) / 8 * 8;
  if (c + 1 > INT32_MAX) throw std::bad_alloc();
  return static_cast<int>(c + 1);
}

// Makes room for n characters and keeps the text; it never shrinks the buffer. The return value is
// the size computed for n, which can be smaller than the capacity already held.
int CTextString::GrowCapacity(int n) {
  int c = CapacityFor(n);
  if (c > capacity) {
    char* fresh = new char[c];
    Put(fresh, text, length);
    fresh[length] = '\0';
    delete[] text;
    text = fresh;
    capacity = c;
  }
  return c;
}

// Replaces the whole content with n bytes. The source may be part of this string, which is how
// Left, Right and MidInPlace cut a string down using its own text.
void CTextString::SetBytes(const char* src, int n) {
  // Strictly less, because capacity includes the byte for the NUL. A null buffer has capacity 0
  // and so takes the allocating branch even for n = 0.
  if (n < capacity) {
    std::memmove(text, src, n);  // src may lie inside our own buffer
  } else {
    int c = CapacityFor(n);
    char* fresh = new char[c];
    Put(fresh, src, n);
    delete[] text;  // only now: src may have pointed into it
    text = fresh;
    capacity = c;
  }
  text[n] = '\0';
  length = n;
}

void CTextString::AppendBytes(const char* src, int n) {
  // Summed as long long so that two large lengths cannot overflow before CapacityFor checks the
  // total.
  long long total = static_cast<long long>(length) + n;
  if (total < capacity) {
    std::memmove(text + length, src, n);
  } else {
    int c = CapacityFor(total);
    char* fresh = new char[c];
    Put(fresh, text, length);
    // The source may be this string's own text, so it is copied before the old buffer is freed.
    Put(fresh + length, src, n);
    delete[] text;
    text = fresh;
    capacity = c;
  }
  length = static_cast<int>(total);
  text[length] = '\0';
}

// ---------------------------------------------------------------- virtual operations

int CTextString::Detach() {
  // The buffer is let go without being freed. A caller that wants it must have taken the pointer
  // beforehand and must release it with delete[].
  text = nullptr;
  length = capacity = 0;
  return 0;
}

// Takes at most count characters from pos on. With "EDDF", pos 2 and count 10 give "DF", and pos 4
// gives an empty text. A pos out of range leaves this string as it was, while a negative count
// empties it.
void CTextString::AssignSub(const CTextString& s, int pos, int count) {
  // Negative positions are out of range like those beyond the end.
  if (pos < 0 || pos > s.length) return;
  SetBytes(s.Text() + pos, count < 0 ? 0 : std::min(count, s.length - pos));
}

void CTextString::Assign(const CTextString& s) { SetBytes(s.Text(), s.length); }

void CTextString::AssignSub(const char* t, int pos, int count) {
  if (!t) t = kEmpty;
  int n = LengthOf(t);
  if (pos < 0 || pos > n) return;
  SetBytes(t + pos, count < 0 ? 0 : std::min(count, n - pos));
}

void CTextString::Assign(const char* t) { SetBytes(t ? t : kEmpty, LengthOf(t)); }

void CTextString::AssignRepeat(char c, int count) {
  int n = std::max(count, 0);
  // The old content is not needed, so nothing is copied over. Allocating before the delete[]
  // leaves the string intact if new throws.
  if (n >= capacity) {
    int cap = CapacityFor(n);
    char* fresh = new char[cap];
    delete[] text;
    text = fresh;
    capacity = cap;
  }
  std::memset(text, c, n);
  text[n] = '\0';
  length = n;
}

void CTextString::Append(const CTextString& s) { AppendBytes(s.Text(), s.length); }

int CTextString::Append(const char* t) {
  AppendBytes(t ? t : kEmpty, LengthOf(t));
  return length;
}

void CTextString::Append(char c) { AppendBytes(&c, 1); }

void CTextString::AssignNumber(long v) {
  char buf[24];
  SetBytes(buf, std::snprintf(buf, sizeof buf, "%ld", v));
}

void CTextString::AssignNumber(unsigned long v) {
  char buf[24];
  SetBytes(buf, std::snprintf(buf, sizeof buf, "%lu", v));
}

// A format that differs from the current one is not just for this number: it becomes the format
// for every later number in the process. Null or empty keeps the current format, which is what
// operator=(double) relies on.
void CTextString::AssignNumber(double v, const char* format) {
  if (format && *format && std::strcmp(format, s_numberFormat) != 0) SetNumberFormat(format);
  char buf[40];
  SetBytes(buf, FormatNumber(v, buf));
}

char CTextString::FirstChar() const { return Text()[0]; }

// Never null. The pointer is good only until the string is next changed or destroyed, since a
// change may replace the buffer.
const char* CTextString::Text() const { return text ? text : kEmpty; }

char CTextString::FirstChar() { return Text()[0]; }

CTextString CTextString::Mid(int pos, int count) const { return SubString(*this, pos, count); }

const char* CTextString::At(int index) const { return CharPtr(index); }

const char* CTextString::Text() { return text ? text : kEmpty; }

const char* CTextString::At(int index) { return CharPtr(index); }

CTextString::operator const char*() const { return Text(); }

int CTextString::Length() const { return length; }

int CTextString::Length() { return length; }

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which bytes above 127 become where char is signed.
void CTextString::MakeUpper() {
  for (int i = 0; i < length; ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

void CTextString::MakeLower() {
  for (int i = 0; i < length; ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

double CTextString::ToDouble() const { return std::strtod(Text(), nullptr); }

float CTextString::ToFloat() const { return static_cast<float>(ToDouble()); }

// Follows strtol: leading blanks are skipped, reading stops at the first character that does not
// fit ("12AB" gives 12), and text without a leading number gives 0.
long CTextString::ToLong() const { return std::strtol(Text(), nullptr, 10); }

unsigned long CTextString::ToULong() const { return std::strtoul(Text(), nullptr, 10); }

int CTextString::ToInt() const { return static_cast<int>(ToLong()); }

unsigned int CTextString::ToUInt() const { return static_cast<unsigned int>(ToULong()); }

CTextString& CTextString::operator=(double v) {
  AssignNumber(v, "");
  return *this;
}

CTextString& CTextString::operator=(float v) { return *this = static_cast<double>(v); }

CTextString& CTextString::operator=(unsigned long v) {
  AssignNumber(v);
  return *this;
}

CTextString& CTextString::operator=(long v) {
  AssignNumber(v);
  return *this;
}

CTextString& CTextString::operator=(unsigned int v) {
  return *this = static_cast<unsigned long>(v);
}

CTextString& CTextString::operator=(int v) { return *this = static_cast<long>(v); }

CTextString& CTextString::operator=(const CTextString& s) {
  if (&s != this) Assign(s);
  return *this;
}

CTextString& CTextString::operator=(const char* t) {
  Assign(t);
  return *this;
}

CTextString& CTextString::operator=(char c) {
  AssignRepeat(c, 1);
  return *this;
}

CTextString& CTextString::operator+=(double v) {
  char buf[40];
  AppendBytes(buf, FormatNumber(v, buf));
  return *this;
}

CTextString& CTextString::operator+=(float v) { return *this += static_cast<double>(v); }

CTextString& CTextString::operator+=(unsigned long v) {
  char buf[24];
  AppendBytes(buf, std::snprintf(buf, sizeof buf, "%lu", v));
  return *this;
}

CTextString& CTextString::operator+=(long v) {
  char buf[24];
  AppendBytes(buf, std::snprintf(buf, sizeof buf, "%ld", v));
  return *this;
}

CTextString& CTextString::operator+=(unsigned int v) {
  return *this += static_cast<unsigned long>(v);
}

CTextString& CTextString::operator+=(int v) { return *this += static_cast<long>(v); }

CTextString& CTextString::operator+=(const CTextString& s) {
  Append(s);
  return *this;
}

CTextString& CTextString::operator+=(const char* t) {
  Append(t);
  return *this;
}

CTextString& CTextString::operator+=(char c) {
  Append(c);
  return *this;
}

// ---------------------------------------------------------------- further operations

void CTextString::Left(int n) { AssignSub(*this, 0, n); }

void CTextString::Right(int n) {
  // Without the clamp, n = -1 on a length of 4 would ask for position 5, which AssignSub ignores;
  // clamped to 0 it empties the string, as Left does.
  n = std::clamp(n, 0, static_cast<int>(length));
  AssignSub(*this, length - n, n);
}

void CTextString::MidInPlace(int pos, int n) { AssignSub(*this, pos, n); }

// A pos equal to the length appends; a pos outside the text changes nothing.
void CTextString::Insert(int pos, const CTextString& s) {
  if (pos < 0 || pos > length || s.length == 0) return;
  if (&s == this) {
    // The in-place move below would overwrite the source.
    CTextString copy(s);  // NOLINT(performance-unnecessary-copy-initialization)
    Insert(pos, copy);
    return;
  }
  long long total = static_cast<long long>(length) + s.length;
  if (total < capacity) {
    // The tail moves first, together with its NUL (hence the + 1), to open a gap of s.length
    // bytes.
    std::memmove(text + pos + s.length, text + pos, length - pos + 1);
    std::memcpy(text + pos, s.text, s.length);
  } else {
    int c = CapacityFor(total);
    char* fresh = new char[c];
    Put(fresh, text, pos);
    Put(fresh + pos, s.text, s.length);
    Put(fresh + pos + s.length, text + pos, length - pos);
    fresh[total] = '\0';
    delete[] text;
    text = fresh;
    capacity = c;
  }
  length = static_cast<int>(total);
}

// A count of 0 means everything from pos to the end, as does a count larger than the rest. A
// negative count changes nothing.
void CTextString::Erase(int pos, int count) {
  if (pos < 0 || pos >= length || count < 0) return;
  int n = length - pos;
  int k = (count == 0 || count > n) ? n : count;
  std::memmove(text + pos, text + pos + k, n - k + 1);  // the tail and its NUL
  length -= k;
}

// The meaning of count comes from Erase: Replace(2, 0, "x") on "ABCDEF" gives "ABx". With pos at
// the end nothing is erased and s is appended.
void CTextString::Replace(int pos, int count, const CTextString& s) {
  Erase(pos, count);
  Insert(pos, s);
}

// Returns the offset of the first match, or -1. A hit makes this string the subject for FindNext
// and drops any search on another string; a miss ends the running search too.
int CTextString::Find(const CTextString& pattern) {
  const char* hit = std::strstr(Text(), pattern.Text());
  if (!hit) {
    ResetSearch();
    return -1;
  }
  s_searchPos = static_cast<int>(hit - Text());
  s_searchSubject.store(this, std::memory_order_relaxed);
  // Kept as a copy, so the caller's pattern may change or go before FindNext is called.
  s_searchPattern = pattern;
  return s_searchPos;
}

int CTextString::FindNext() {
  if (this != s_searchSubject.load(std::memory_order_relaxed)) return -1;
  const char* hit = nullptr;
  // The next try starts one character after the last hit, so matches may overlap: "AA" in "AAA" is
  // found at 0, then at 1. The check against length covers a subject shortened since the last hit.
  if (s_searchPos != -1 && s_searchPos < length)
    hit = std::strstr(Text() + s_searchPos + 1, s_searchPattern.Text());
  if (!hit) {
    ResetSearch();
    return -1;
  }
  s_searchPos = static_cast<int>(hit - Text());
  return s_searchPos;
}

const char* CTextString::CharPtr(int index) const {
  // An index out of range gives a pointer to the closing NUL, so callers always get a readable
  // character.
  return (index < 0 || index > length) ? Text() + length : Text() + index;
}

bool CTextString::operator==(const char* t) const {
  return std::strcmp(Text(), t ? t : kEmpty) == 0;
}

// The text is handed to snprintf with a single double, so it must hold a conversion that fits one.
void CTextString::SetNumberFormat(const char* format) {
  if (!format || !*format) return;
  int n = LengthOf(format);
  char* copy = new char[n + 1];
  std::memcpy(copy, format, n + 1);  // before freeing: format may be the old copy
  if (s_numberFormat != kDefaultFormat) delete[] s_numberFormat;
  s_numberFormat = copy;
}

CTextString CTextString::Concat(const char* a, const CTextString& b) {
  CTextString r(a);
  r.Append(b);
  return r;
}

CTextString CTextString::Concat(const CTextString& a, const CTextString& b) {
  CTextString r(a);
  r.Append(b);
  return r;
}

// For a pos out of range the result stays as the default constructor made it, whereas MidInPlace
// then leaves the original text.
CTextString CTextString::SubString(const CTextString& s, int pos, int count) {
  CTextString r;
  r.AssignSub(s, pos, count);
  return r;
}

CTextString CTextString::LeftOf(const char* t, int n) {
  CTextString r;
  r.AssignSub(t, 0, n);
  return r;
}

CTextString CTextString::RightOf(const char* t, int n) {
  int len = LengthOf(t);
  n = std::clamp(n, 0, len);
  CTextString r;
  r.AssignSub(t, len - n, n);
  return r;
}

// Replaces matches from left to right in target and returns how many. The count is compared after
// it is raised, so a maxCount of 0 or less sets no limit.
int CTextString::ReplaceAll(const CTextString& pattern, const CTextString& replacement,
                            CTextString& target, int maxCount) {
  // An empty pattern would match at the same place for ever.
  if (pattern.length == 0) return 0;
  // Own copies: either may be the target itself, which changes below.
  const CTextString pat(pattern), rep(replacement);
  int count = 0;
  for (int i = 0; target.length - pat.length >= i;) {
    if (std::memcmp(target.text + i, pat.text, pat.length) == 0) {
      target.Replace(i, pat.length, rep);
      if (++count == maxCount) break;
      // Steps over the inserted text so that it is not searched again: replacing "A" by "AA" in
      // "BAB" gives "BAAB" and goes on at offset 3.
      i += rep.length;
    } else {
      ++i;
    }
  }
  return count;
}

// ---------------------------------------------------------------- process-wide state

void CTextString::ResetSearch() {
  s_searchPos = -1;
  s_searchSubject.store(nullptr, std::memory_order_relaxed);
  s_searchPattern = 0;  // the text "0"
}

const char* CTextString::NumberFormat() { return s_numberFormat; }

const CTextString& CTextString::SearchPattern() { return s_searchPattern; }

const CTextString* CTextString::SearchSubject() { return s_searchSubject.load(); }

int CTextString::SearchPos() { return s_searchPos; }

// Writes up to the first NUL, so a string holding NUL bytes prints shorter than its length.
std::ostream& operator<<(std::ostream& os, const CTextString& s) { return os << s.Text(); }
