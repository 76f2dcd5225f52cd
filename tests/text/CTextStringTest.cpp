#include "text/CTextString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace {

using S = CTextString;

// Number format and search state are process-wide: put the format back after each
// test so that tests may run in one process in any order.
class TextString : public ::testing::Test {
 protected:
  void TearDown() override { CTextString::SetNumberFormat("%0.4f"); }
};

std::string Xs(int n) { return std::string(static_cast<size_t>(n), 'x'); }

// Kept first: in a shared process every later test restores this format.
TEST_F(TextString, NumberFormatStartsAsFourDecimals) {
  EXPECT_STREQ(CTextString::NumberFormat(), "%0.4f");
  CTextString s;
  s = 2.5;
  EXPECT_STREQ(s.Text(), "2.5000");
  EXPECT_EQ(CTextString::SearchPos(), -1);
  EXPECT_EQ(CTextString::SearchSubject(), nullptr);
}

// ------------------------------------------------------------------ layout

TEST_F(TextString, FieldsFollowTheVirtualTablePointerInOrder) {
  const size_t lengthAt = sizeof(void*);
  const size_t textAt =
      (lengthAt + sizeof(int32_t) + alignof(char*) - 1) / alignof(char*) * alignof(char*);
  const size_t capacityAt = textAt + sizeof(char*);
  CTextString s("abc");
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&s);
  int32_t length = 0, capacity = 0;
  const char* text = nullptr;
  std::memcpy(&length, raw + lengthAt, sizeof length);
  std::memcpy(&text, raw + textAt, sizeof text);
  std::memcpy(&capacity, raw + capacityAt, sizeof capacity);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(text, s.Text());
  EXPECT_EQ(capacity, 17);
}

// Itanium C++ ABI: a pointer to a virtual member holds 1 + its byte offset in the table.
template <typename M>
long SlotOf(M member) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(rep), "unexpected member pointer layout");
  std::memcpy(&rep, &member, sizeof rep);
  return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / sizeof(void*)) : -1;
}

TEST_F(TextString, VirtualOperationsKeepTheirTableOrder) {
  struct Case {
    long slot;
    long expected;
    const char* name;
  };
  const Case cases[] = {
      {SlotOf(&S::Detach), 0, "Detach"},
      {SlotOf(static_cast<void (S::*)(const S&, int, int)>(&S::AssignSub)), 1, "AssignSub(string)"},
      {SlotOf(static_cast<void (S::*)(const char*)>(&S::Assign)), 4, "Assign(text)"},
      {SlotOf(static_cast<void (S::*)(char)>(&S::Append)), 8, "Append(char)"},
      {SlotOf(&S::GrowCapacity), 9, "GrowCapacity"},
      {SlotOf(static_cast<void (S::*)(double, const char*)>(&S::AssignNumber)), 12,
       "AssignNumber(double)"},
      {SlotOf(static_cast<char (S::*)() const>(&S::FirstChar)), 13, "FirstChar 1"},
      {SlotOf(static_cast<const char* (S::*)() const>(&S::Text)), 14, "Text 1"},
      {SlotOf(&S::Mid), 16, "Mid"},
      {SlotOf(static_cast<const char* (S::*)()>(&S::Text)), 18, "Text 2"},
      {SlotOf(&S::operator const char*), 20, "Text 3"},
      {SlotOf(static_cast<int (S::*)()>(&S::Length)), 22, "Length 2"},
      {SlotOf(&S::ToUInt), 30, "ToUInt"},
      {SlotOf(static_cast<S& (S::*)(double)>(&S::operator=)), 31, "operator=(double)"},
      {SlotOf(static_cast<S& (S::*)(char)>(&S::operator=)), 39, "operator=(char)"},
      {SlotOf(static_cast<S& (S::*)(double)>(&S::operator+=)), 40, "operator+=(double)"},
      {SlotOf(static_cast<S& (S::*)(char)>(&S::operator+=)), 48, "operator+=(char)"},
      {SlotOf(&S::Left), -1, "Left (not virtual)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

// ------------------------------------------------------------------ storage

TEST_F(TextString, EmptyStringHasNoBufferUntilFirstAssignment) {
  CTextString s;
  const CTextString& cs = s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_STREQ(cs.Text(), "");
  EXPECT_STREQ(static_cast<const char*>(s), "");
  EXPECT_EQ(*s.At(0), '\0');
  EXPECT_EQ(s.FirstChar(), '\0');
  EXPECT_EQ(s.Capacity(), 0) << "reading must not allocate";
  s = "abc";
  EXPECT_EQ(s.Capacity(), 17);
  EXPECT_STREQ(s.Text(), "abc");
}

TEST_F(TextString, CapacityGrowsInStepsOfEight) {
  const struct {
    int length;
    int capacity;
  } cases[] = {
      {0, 17}, {3, 17}, {16, 17}, {17, 25}, {24, 25}, {25, 33}, {32, 33}, {33, 41}, {100, 105},
  };
  for (const auto& c : cases) {
    CTextString s(Xs(c.length).c_str());
    EXPECT_EQ(s.Capacity(), c.capacity) << "length " << c.length;
    EXPECT_EQ(s.Length(), c.length);
    EXPECT_EQ(CTextString().GrowCapacity(c.length), c.capacity) << "length " << c.length;
  }
}

TEST_F(TextString, ReusesBufferWhileItFitsAndNeverShrinks) {
  CTextString s(Xs(16).c_str());
  const char* first = s.Text();
  s.Append('y');  // 17 characters no longer fit in 17 bytes
  EXPECT_EQ(s.Capacity(), 25);
  EXPECT_NE(s.Text(), first);
  EXPECT_EQ(std::string(s.Text()), Xs(16) + "y");
  const char* second = s.Text();
  EXPECT_EQ(s.Append("1234567"), 24);
  EXPECT_EQ(s.Text(), second);
  EXPECT_EQ(s.Capacity(), 25);
  s = "ab";
  EXPECT_EQ(s.Text(), second);
  EXPECT_EQ(s.Capacity(), 25);
  EXPECT_STREQ(s.Text(), "ab");

  CTextString full("abc");
  const char* small = full.Text();
  full = Xs(16).c_str();  // 16 characters and the NUL still fit in 17 bytes
  EXPECT_EQ(full.Text(), small);
  EXPECT_EQ(full.Capacity(), 17);
}

TEST_F(TextString, GrowCapacityKeepsTextAndNeverShrinks) {
  CTextString s("abc");
  EXPECT_EQ(s.GrowCapacity(20), 25);
  EXPECT_EQ(s.Capacity(), 25);
  EXPECT_STREQ(s.Text(), "abc");
  EXPECT_EQ(s.GrowCapacity(3), 17);
  EXPECT_EQ(s.Capacity(), 25);
}

TEST_F(TextString, CopiesOwnTheirBuffer) {
  CTextString a("abc");
  CTextString b(a);
  CTextString c;
  c = a;
  a.MakeUpper();
  EXPECT_STREQ(b.Text(), "abc");
  EXPECT_STREQ(c.Text(), "abc");
  EXPECT_NE(b.Text(), a.Text());
}

TEST_F(TextString, DetachForgetsBufferWithoutFreeingIt) {
  CTextString s("abc");
  const char* buffer = s.Text();
  EXPECT_EQ(s.Detach(), 0);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_STREQ(buffer, "abc");
  delete[] buffer;
}

TEST_F(TextString, NullTextsCountAsEmpty) {
  CTextString s(static_cast<const char*>(nullptr));
  EXPECT_STREQ(s.Text(), "");
  s = "ab";
  EXPECT_EQ(s.Append(static_cast<const char*>(nullptr)), 2);
  s.AssignSub(static_cast<const char*>(nullptr), 0, 3);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_TRUE(s == nullptr);
}

// ------------------------------------------------------------------ slicing and editing

TEST_F(TextString, AssignSubTakesAPartOrLeavesTheStringAlone) {
  const struct {
    int pos;
    int count;
    const char* expected;
  } cases[] = {
      {0, 3, "abc"}, {2, 10, "cdef"}, {6, 1, ""}, {7, 1, "old"},
      {2, -1, ""},   {-1, 2, "old"},  {0, 0, ""},
  };
  const CTextString source("abcdef");
  for (const auto& c : cases) {
    CTextString fromString("old"), fromText("old");
    fromString.AssignSub(source, c.pos, c.count);
    fromText.AssignSub("abcdef", c.pos, c.count);
    EXPECT_STREQ(fromString.Text(), c.expected) << c.pos << "," << c.count;
    EXPECT_STREQ(fromText.Text(), c.expected) << c.pos << "," << c.count;
    EXPECT_STREQ(CTextString(source, c.pos, c.count).Text(),
                 std::strcmp(c.expected, "old") ? c.expected : "");
  }
}

TEST_F(TextString, EraseRemovesUpToTheEndForZeroOrLargeCounts) {
  const struct {
    int pos;
    int count;
    const char* expected;
  } cases[] = {
      {2, 0, "ab"}, {2, 10, "ab"},   {6, 1, "abcdef"},  {1, 2, "adef"},
      {0, 6, ""},   {5, 1, "abcde"}, {2, -1, "abcdef"}, {-1, 1, "abcdef"},
  };
  for (const auto& c : cases) {
    CTextString s("abcdef");
    s.Erase(c.pos, c.count);
    EXPECT_STREQ(s.Text(), c.expected) << c.pos << "," << c.count;
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected)));
  }
}

TEST_F(TextString, InsertPutsTextBeforeIndex) {
  const struct {
    int pos;
    const char* expected;
  } cases[] = {
      {0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {4, "abc"}, {-1, "abc"},
  };
  for (const auto& c : cases) {
    CTextString s("abc");
    s.Insert(c.pos, CTextString("XY"));
    EXPECT_STREQ(s.Text(), c.expected) << c.pos;
  }
  CTextString grown("ab");
  grown.Insert(1, CTextString(Xs(20).c_str()));
  EXPECT_EQ(std::string(grown.Text()), "a" + Xs(20) + "b");
  EXPECT_EQ(grown.Capacity(), 25);
}

TEST_F(TextString, ReplaceErasesThenInserts) {
  CTextString s("abcdef");
  s.Replace(1, 2, CTextString("XYZ"));
  EXPECT_STREQ(s.Text(), "aXYZdef");
  s.Replace(4, 0, CTextString("!"));  // count 0 erases to the end
  EXPECT_STREQ(s.Text(), "aXYZ!");
}

TEST_F(TextString, LeftRightAndMidInPlace) {
  const struct {
    int n;
    const char* left;
    const char* right;
  } cases[] = {
      {2, "ab", "bc"},
      {3, "abc", "abc"},
      {10, "abc", "abc"},
      {0, "", ""},
  };
  for (const auto& c : cases) {
    CTextString l("abc"), r("abc");
    l.Left(c.n);
    r.Right(c.n);
    EXPECT_STREQ(l.Text(), c.left) << c.n;
    EXPECT_STREQ(r.Text(), c.right) << c.n;
  }
  CTextString m("abcdef");
  m.MidInPlace(1, 3);
  EXPECT_STREQ(m.Text(), "bcd");
}

TEST_F(TextString, AssignsAndAppendsFromItself) {
  CTextString s("abcdefghij");
  const char* buffer = s.Text();
  s.AssignSub(s, 3, 4);
  EXPECT_STREQ(s.Text(), "defg");
  EXPECT_EQ(s.Text(), buffer);
  s.Assign(s.Text() + 1);
  EXPECT_STREQ(s.Text(), "efg");
  s = s;
  EXPECT_STREQ(s.Text(), "efg");
  s.Insert(1, s);
  EXPECT_STREQ(s.Text(), "eefgfg");

  CTextString big(Xs(10).c_str());
  big += "abcdef";
  big.Append(big);  // 32 characters: a new buffer, read from the old one
  EXPECT_EQ(std::string(big.Text()), Xs(10) + "abcdef" + Xs(10) + "abcdef");
  EXPECT_EQ(big.Capacity(), 33);
  big.Append(big.Text() + 26);  // from inside its own buffer, reallocating
  EXPECT_EQ(std::string(big.Text()), Xs(10) + "abcdef" + Xs(10) + "abcdef" + "abcdef");
}

TEST_F(TextString, RepeatedCharacters) {
  EXPECT_STREQ(CTextString('x', 3).Text(), "xxx");
  EXPECT_STREQ(CTextString('x', 0).Text(), "");
  EXPECT_STREQ(CTextString('x', -2).Text(), "");
  CTextString s(Xs(20).c_str());
  s = 'q';
  EXPECT_STREQ(s.Text(), "q");
  EXPECT_EQ(s.Capacity(), 25);
}

TEST_F(TextString, NewStringsFromParts) {
  const CTextString abcdef("abcdef");
  EXPECT_STREQ(CTextString::Concat("ab", CTextString("cd")).Text(), "abcd");
  EXPECT_STREQ(CTextString::Concat(abcdef, CTextString("")).Text(), "abcdef");
  EXPECT_STREQ(CTextString::Concat(CTextString(), abcdef).Text(), "abcdef");
  EXPECT_STREQ(CTextString::LeftOf("abcdef", 2).Text(), "ab");
  EXPECT_STREQ(CTextString::LeftOf("ab", 5).Text(), "ab");
  EXPECT_STREQ(CTextString::RightOf("abcdef", 2).Text(), "ef");
  EXPECT_STREQ(CTextString::RightOf("ab", 5).Text(), "ab");
  EXPECT_STREQ(CTextString::RightOf("ab", 0).Text(), "");
  EXPECT_STREQ(CTextString::SubString(abcdef, 1, 3).Text(), "bcd");
  EXPECT_STREQ(abcdef.Mid(4, 9).Text(), "ef");
  EXPECT_STREQ(CTextString("abcdef", 2, 2).Text(), "cd");
}

TEST_F(TextString, PointersIntoTheText) {
  CTextString s("abc");
  EXPECT_EQ(*s.At(1), 'b');
  EXPECT_EQ(s.At(3), s.Text() + 3);
  EXPECT_EQ(s.CharPtr(2), s.Text() + 2);
  EXPECT_EQ(s.CharPtr(10), s.Text() + 3);
  EXPECT_EQ(s.CharPtr(-1), s.Text() + 3);
  EXPECT_EQ(s.FirstChar(), 'a');
}

TEST_F(TextString, CaseComparisonAndStreaming) {
  CTextString s("Hello, World 1");
  s.MakeUpper();
  EXPECT_STREQ(s.Text(), "HELLO, WORLD 1");
  s.MakeLower();
  EXPECT_TRUE(s == "hello, world 1");
  EXPECT_FALSE(s == "hello, world");
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_TRUE(CTextString().IsEmpty());
  std::ostringstream out;
  out << s << '|' << CTextString();
  EXPECT_EQ(out.str(), "hello, world 1|");
}

// ------------------------------------------------------------------ numbers

TEST_F(TextString, NumberFormatPersistsForEmptyFormats) {
  CTextString::SetNumberFormat("%.3f");
  CTextString s;
  s = 122.8;
  EXPECT_STREQ(s.Text(), "122.800");
  s.AssignNumber(1.5, "");
  EXPECT_STREQ(s.Text(), "1.500");
  CTextString::SetNumberFormat("");
  EXPECT_STREQ(CTextString::NumberFormat(), "%.3f");

  s.AssignNumber(2.0, "%.1f");  // a format passed in stays for later conversions
  EXPECT_STREQ(s.Text(), "2.0");
  s = 3.0f;
  EXPECT_STREQ(s.Text(), "3.0");
  s += 0.5;
  EXPECT_STREQ(s.Text(), "3.00.5");
  EXPECT_STREQ(CTextString(1.25, "").Text(), "1.2");
  EXPECT_STREQ(CTextString(1.5f, "%.2f").Text(), "1.50");
  EXPECT_STREQ(CTextString::NumberFormat(), "%.2f");
}

TEST_F(TextString, NumberTextIsLimitedTo39Characters) {
  char full[400];
  std::snprintf(full, sizeof full, "%f", 1e300);
  CTextString s;
  s.AssignNumber(1e300, "%f");
  EXPECT_EQ(s.Length(), 39);
  EXPECT_EQ(std::string(s.Text()), std::string(full, 39));
}

TEST_F(TextString, IntegersAsDecimalText) {
  CTextString s;
  s = -42;
  EXPECT_STREQ(s.Text(), "-42");
  s = 7u;
  EXPECT_STREQ(s.Text(), "7");
  s.AssignNumber(LONG_MIN);
  EXPECT_EQ(std::string(s.Text()), std::to_string(LONG_MIN));
  s = ULONG_MAX;
  EXPECT_EQ(std::string(s.Text()), std::to_string(ULONG_MAX));
  EXPECT_STREQ(CTextString(-5L).Text(), "-5");
  EXPECT_STREQ(CTextString(5UL).Text(), "5");

  CTextString line("x");
  (line += 5) += -3L;
  line += 7u;
  line += 2.5;
  line += 'c';
  line += CTextString("de");
  EXPECT_STREQ(line.Text(), "x5-372.5000cde");
  EXPECT_STREQ(((s = 12) += "ab").Text(), "12ab");
}

TEST_F(TextString, ReadsNumbersWithStandardConversion) {
  const struct {
    const char* text;
    double d;
    long l;
  } cases[] = {
      {"  42abc", 42.0, 42}, {"-7", -7.0, -7}, {"12.9", 12.9, 12}, {" -1.5e2xyz", -150.0, -1},
      {"+3e1", 30.0, 3},     {"abc", 0.0, 0},  {"", 0.0, 0},
  };
  for (const auto& c : cases) {
    const CTextString s(c.text);
    EXPECT_DOUBLE_EQ(s.ToDouble(), c.d) << c.text;
    EXPECT_FLOAT_EQ(s.ToFloat(), static_cast<float>(c.d)) << c.text;
    EXPECT_EQ(s.ToLong(), c.l) << c.text;
    EXPECT_EQ(s.ToInt(), static_cast<int>(c.l)) << c.text;
  }
  EXPECT_EQ(CTextString("4000000000").ToULong(), 4000000000UL);
  EXPECT_EQ(CTextString("4000000000").ToUInt(), 4000000000U);
  EXPECT_EQ(CTextString().ToLong(), 0);
}

// ------------------------------------------------------------------ searching

TEST_F(TextString, FindThenFindNextWalksTheMatches) {
  CTextString s("ABAB");
  EXPECT_EQ(s.Find(CTextString("B")), 1);
  EXPECT_EQ(CTextString::SearchSubject(), &s);
  EXPECT_STREQ(CTextString::SearchPattern().Text(), "B");
  EXPECT_EQ(s.FindNext(), 3);
  EXPECT_EQ(s.FindNext(), -1);
  EXPECT_EQ(CTextString::SearchSubject(), nullptr);
  EXPECT_STREQ(CTextString::SearchPattern().Text(), "0");
  EXPECT_EQ(s.FindNext(), -1);
}

TEST_F(TextString, FindNextOnAnotherStringChangesNothing) {
  CTextString s("ABAB"), other("BBBB");
  ASSERT_EQ(s.Find("B"), 1);
  EXPECT_EQ(other.FindNext(), -1);
  EXPECT_EQ(CTextString::SearchPos(), 1);
  EXPECT_EQ(s.FindNext(), 3);
}

TEST_F(TextString, FailedFindForgetsTheSearch) {
  CTextString s("ABAB");
  ASSERT_EQ(s.Find("B"), 1);
  EXPECT_EQ(s.Find("Z"), -1);
  EXPECT_EQ(CTextString::SearchSubject(), nullptr);
  EXPECT_STREQ(CTextString::SearchPattern().Text(), "0");
  EXPECT_EQ(s.FindNext(), -1);
}

TEST_F(TextString, FindNextStopsWhenTheSubjectShrank) {
  CTextString s("ABAB");
  ASSERT_EQ(s.Find("B"), 1);
  ASSERT_EQ(s.FindNext(), 3);
  s = "AB";
  EXPECT_EQ(s.FindNext(), -1);
  EXPECT_EQ(CTextString::SearchSubject(), nullptr);
}

TEST_F(TextString, DestroyedSubjectIsNotMistakenForANewString) {
  alignas(CTextString) unsigned char place[sizeof(CTextString)];
  CTextString* first = new (place) CTextString("ABAB");
  ASSERT_EQ(first->Find("B"), 1);
  first->~CTextString();
  EXPECT_EQ(CTextString::SearchSubject(), nullptr);
  CTextString* second = new (place) CTextString("ABAB");
  EXPECT_EQ(second->FindNext(), -1);
  second->~CTextString();
}

TEST_F(TextString, ReplaceAllReplacesLeftToRight) {
  const struct {
    const char* target;
    const char* pattern;
    const char* replacement;
    int maxCount;
    const char* expected;
    int count;
  } cases[] = {
      {" a b  c ", " ", "", 32767, "abc", 5},
      {"aaaa", "aa", "a", 32767, "aa", 2},
      {"a.b.c.d", ".", "-", 2, "a-b-c.d", 2},
      {"a.b.c.d", ".", "-", 0, "a-b-c-d", 3},
      {"aaa", "a", "aa", 0, "aaaaaa", 3},
      {"abc", "z", "x", 32767, "abc", 0},
      {"ab", "abc", "x", 32767, "ab", 0},
      {"abc", "", "x", 32767, "abc", 0},  // empty pattern: nothing to replace
  };
  for (const auto& c : cases) {
    CTextString target(c.target);
    EXPECT_EQ(CTextString::ReplaceAll(c.pattern, c.replacement, target, c.maxCount), c.count)
        << c.target << " / " << c.pattern;
    EXPECT_STREQ(target.Text(), c.expected) << c.target << " / " << c.pattern;
  }
  CTextString self("ab");
  EXPECT_EQ(CTextString::ReplaceAll("b", self, self, 0), 1);
  EXPECT_STREQ(self.Text(), "aab");
}

}  // namespace
