// CTextString: the plug-in's growable single-byte string.
//
// A value class with a table of virtual operations whose order is fixed (see the
// declarations below; keep them in this order). There is deliberately no virtual
// destructor: strings are never destroyed through a derived type, and the class is
// final so that no one can make one.
//
// Capacity grows in steps of 8 from 16 (plus one byte for the NUL) and never shrinks.
// Number conversion to text uses one process-wide printf format, and Find/FindNext
// share one process-wide search state. Neither is locked: both belong to the host's
// thread.
#pragma once

#include <cstdint>
#include <iosfwd>

class CTextString final {
 public:
  // ---- construction (not virtual)
  constexpr CTextString() : length(0), text(nullptr), capacity(0) {}
  CTextString(const char* t);
  CTextString(char c, int count);
  CTextString(const char* t, int pos, int count);
  CTextString(const CTextString& other);
  CTextString(const CTextString& other, int pos, int count);
  // Explicit: a stray integer must not silently become a string argument.
  explicit CTextString(long value);
  explicit CTextString(unsigned long value);
  CTextString(float value, const char* format);
  CTextString(double value, const char* format);
  ~CTextString();

  // ---- virtual operations, in table order
  // Forgets the buffer without freeing it (it was allocated with new[]); returns 0.
  virtual int Detach();
  virtual void AssignSub(const CTextString& s, int pos, int count);
  virtual void Assign(const CTextString& s);
  virtual void AssignSub(const char* t, int pos, int count);
  virtual void Assign(const char* t);
  virtual void AssignRepeat(char c, int count);
  virtual void Append(const CTextString& s);
  virtual int Append(const char* t);  // returns the new length
  virtual void Append(char c);
  // Capacity for n characters by the step rule; the buffer grows to it (text kept)
  // when that is more than it has now, and never shrinks.
  virtual int GrowCapacity(int n);
  virtual void AssignNumber(long v);
  virtual void AssignNumber(unsigned long v);
  // A non-empty format becomes the process-wide number format for good.
  virtual void AssignNumber(double v, const char* format);
  virtual char FirstChar() const;
  virtual const char* Text() const;
  virtual char FirstChar();
  virtual CTextString Mid(int pos, int count) const;
  // Pointer to the character at index; outside 0..length, to the terminating NUL.
  virtual const char* At(int index) const;
  virtual const char* Text();
  virtual const char* At(int index);
  virtual operator const char*() const;
  virtual int Length() const;
  virtual int Length();
  virtual void MakeUpper();
  virtual void MakeLower();
  virtual double ToDouble() const;
  virtual float ToFloat() const;
  virtual long ToLong() const;
  virtual unsigned long ToULong() const;
  virtual int ToInt() const;
  virtual unsigned int ToUInt() const;
  virtual CTextString& operator=(double v);
  virtual CTextString& operator=(float v);
  virtual CTextString& operator=(unsigned long v);
  virtual CTextString& operator=(long v);
  virtual CTextString& operator=(unsigned int v);
  virtual CTextString& operator=(int v);
  virtual CTextString& operator=(const CTextString& s);
  virtual CTextString& operator=(const char* t);
  virtual CTextString& operator=(char c);
  virtual CTextString& operator+=(double v);
  virtual CTextString& operator+=(float v);
  virtual CTextString& operator+=(unsigned long v);
  virtual CTextString& operator+=(long v);
  virtual CTextString& operator+=(unsigned int v);
  virtual CTextString& operator+=(int v);
  virtual CTextString& operator+=(const CTextString& s);
  virtual CTextString& operator+=(const char* t);
  virtual CTextString& operator+=(char c);

  // ---- further operations (not virtual)
  void Left(int n);
  void Right(int n);
  void MidInPlace(int pos, int n);
  void Insert(int pos, const CTextString& s);  // nothing when pos is outside 0..length
  void Erase(int pos, int count);              // count 0: up to the end
  void Replace(int pos, int count, const CTextString& s);
  int Find(const CTextString& pattern);
  int FindNext();
  const char* CharPtr(int index) const;
  int Capacity() const { return capacity; }
  bool IsEmpty() const { return length == 0; }
  bool operator==(const char* t) const;

  static void SetNumberFormat(const char* format);
  static CTextString Concat(const char* a, const CTextString& b);
  static CTextString Concat(const CTextString& a, const CTextString& b);
  static CTextString SubString(const CTextString& s, int pos, int count);
  static CTextString LeftOf(const char* t, int n);
  static CTextString RightOf(const char* t, int n);
  // Replaces matches from left to right, resuming after each inserted replacement;
  // maxCount 0 means no limit. An empty pattern replaces nothing.
  static int ReplaceAll(const CTextString& pattern, const CTextString& replacement,
                        CTextString& target, int maxCount);

  // Process-wide state, read-only.
  static const char* NumberFormat();
  static const CTextString& SearchPattern();
  static const CTextString* SearchSubject();
  static int SearchPos();

 private:
  void SetBytes(const char* src, int n);
  void AppendBytes(const char* src, int n);
  static int CapacityFor(long long n);
  static void ResetSearch();

  int32_t length;
  char* text;
  int32_t capacity;
};

std::ostream& operator<<(std::ostream& os, const CTextString& s);
