#include "text/FieldReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace {

// The integer reads side by side: they agree on every text and differ only
// where a number is out of their range.
TEST(FieldReader, IntegerReadsTakeTheDecimalPrefix) {
  struct Case {
    const char* field;
    long long asLong;  // as a 64-bit long reads it; a 32-bit one stops at its range
    int32_t asInt32;
    uint32_t asLow32;
  };
  const Case cases[] = {
      {"42", 42, 42, 42u},
      {"  -17", -17, -17, 0xFFFFFFEFu},
      {"\t+8", 8, 8, 8u},
      {"", 0, 0, 0u},
      {"abc", 0, 0, 0u},
      {"12abc", 12, 12, 12u},
      {"3.9", 3, 3, 3u},
      {"- 5", 0, 0, 0u},
      {"+-5", 0, 0, 0u},
      {"0x1F", 0, 0, 0u},
      {"007", 7, 7, 7u},
      {"2147483648", 2147483648LL, INT32_MAX, 0x80000000u},
      {"-2147483649", -2147483649LL, INT32_MIN, 0x7FFFFFFFu},
      {"4294967295", 4294967295LL, INT32_MAX, 0xFFFFFFFFu},
      {"-1", -1, -1, 0xFFFFFFFFu},
      {"99999999999999999999", LONG_MAX, INT32_MAX, 0xFFFFFFFFu},
      {"-99999999999999999999", LONG_MIN, INT32_MIN, 0u},
  };
  for (const Case& c : cases) {
    std::string line = std::string(c.field) + ":" + c.field + ":" + c.field;
    CFieldReader fields(line.c_str(), ":");
    EXPECT_EQ(std::clamp<long long>(c.asLong, LONG_MIN, LONG_MAX), fields.NextLong())
        << '"' << c.field << '"';
    EXPECT_EQ(c.asInt32, fields.NextInt32()) << '"' << c.field << '"';
    EXPECT_EQ(c.asLow32, fields.NextLow32()) << '"' << c.field << '"';
    EXPECT_FALSE(fields.HasMore());
  }
}

TEST(FieldReader, FiniteDoubleTakesOnlyADecimalNumber) {
  struct Case {
    const char* field;
    std::optional<double> value;
  };
  // Reading stops where the text no longer continues a decimal number, so "1e+" gives 1. Too small
  // a number becomes 0, but one too large, such as 1e400, gives no value at all.
  const Case cases[] = {
      {"48.50000", 48.5},
      {" -2.25", -2.25},
      {"+1e3", 1000.0},
      {"2.5E-1x", 0.25},
      {"1e", 1.0},
      {"1e+", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"3500ft", 3500.0},
      {"", 0.0},
      {".", 0.0},
      {"abc", 0.0},
      {"inf", 0.0},
      {"-infinity", 0.0},
      {"nan", 0.0},
      {"0x10", 0.0},
      {"1e-400", 0.0},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    CFieldReader fields(c.field, ":");
    EXPECT_EQ(c.value, fields.NextFiniteDouble()) << '"' << c.field << '"';
  }
}

TEST(FieldReader, EveryReadTakesOneFieldAndThrowsPastTheLast) {
  const std::function<void(CFieldReader&)> reads[] = {
      [](CFieldReader& f) { f.Next(); },      [](CFieldReader& f) { f.NextView(); },
      [](CFieldReader& f) { f.NextLong(); },  [](CFieldReader& f) { f.NextInt32(); },
      [](CFieldReader& f) { f.NextLow32(); }, [](CFieldReader& f) { f.NextFiniteDouble(); },
  };
  for (size_t i = 0; i < sizeof reads / sizeof reads[0]; ++i) {
    // Splits into "5", "" and "". The read under test takes the first and third and Next the
    // second, so a read that took more or less than one field would show here.
    CFieldReader fields("5::", ":");
    reads[i](fields);
    EXPECT_EQ("", fields.Next()) << "read " << i;
    reads[i](fields);  // the empty last field is a field
    EXPECT_FALSE(fields.HasMore()) << "read " << i;
    EXPECT_THROW(reads[i](fields), CFieldReader::NoSuchElement) << "read " << i;
  }
}

TEST(FieldReader, RestIsTheTextFromTheNextFieldOnDelimitersAndAll) {
  struct Case {
    const char* line;
    int skip;  // fields read first
    const char* rest;
  } cases[] = {
      {"A:B:meet at 10:30 on 122.8", 2, "meet at 10:30 on 122.8"},
      {"A:B:", 2, ""},
      {"A:B:::", 2, "::"},
      {"A:B:text", 0, "A:B:text"},
      {"A:B:x:", 2, "x:"},
  };
  for (const Case& c : cases) {
    CFieldReader fields(c.line, ":");
    for (int i = 0; i < c.skip; ++i) fields.Next();
    // In "A:B:::" two reads use up "A:" and "B:", which leaves "::". Rest counts as reading to the
    // end, so Next throws afterwards.
    EXPECT_EQ(c.rest, fields.Rest()) << c.line;
    EXPECT_FALSE(fields.HasMore()) << c.line;
    EXPECT_THROW(fields.Next(), CFieldReader::NoSuchElement) << c.line;
  }
  CFieldReader shortLine("A:B", ":");
  shortLine.Next();
  shortLine.Next();
  EXPECT_THROW(shortLine.Rest(), CFieldReader::NoSuchElement);
}

// A number is read from its own field only, never from the next one, also
// when the delimiter is a blank that the decimal reading would skip.
TEST(FieldReader, NumbersEndWithTheirField) {
  // The outer blanks enclose empty fields: "", "7", "8.5", "-3", "". The first must read as 0 and
  // not run on to the 7.
  CFieldReader blanks(" 7 8.5 -3 ", " ");
  EXPECT_EQ(0, blanks.NextLong());
  EXPECT_EQ(7, blanks.NextInt32());
  EXPECT_EQ(8.5, blanks.NextFiniteDouble());
  EXPECT_EQ(0xFFFFFFFDu, blanks.NextLow32());
  EXPECT_EQ(std::optional<double>(0.0), blanks.NextFiniteDouble());
  EXPECT_FALSE(blanks.HasMore());

  CFieldReader digits("12,3e,4", ",");
  EXPECT_EQ("12", digits.NextView());
  EXPECT_EQ(3.0, digits.NextFiniteDouble()) << "the exponent has no digits in its field";
  EXPECT_EQ(4, digits.NextLong());
}

}  // namespace
