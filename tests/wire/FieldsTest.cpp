// The lazy field reader of wire/ against the tokenizing reader it replaces:
// the same fields, the same missing ones, the same numbers, in any order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/FieldReader.h"
#include "wire/Fields.h"

namespace {

// Every field of the line, read one after the other by the old reader.
std::vector<std::string> ReaderFields(const std::string& line) {
  std::vector<std::string> fields;
  CFieldReader reader(line.c_str(), ":");
  while (reader.HasMore()) fields.push_back(reader.Next());
  return fields;
}

std::string ManyFields(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += (i ? ":" : "") + std::to_string(i * 7);
  return line;
}

const std::string kLines[] = {
    "",
    ":",
    "a",
    "a:",
    "::",
    "a::b:",
    "N:ABC123:1200:1:48.5:2.25:3500:120:1024:0",
    " 7 : -3 :x",
    ManyFields(33),
    ManyFields(70) + ":",
};

}  // namespace

TEST(WireFields, SameFieldsAsTheTokenizingReaderInAnyOrder) {
  for (const std::string& line : kLines) {
    const std::vector<std::string> expected = ReaderFields(line);
    // Last field first, then from the start, then the first again: the kept
    // starts and the scan on from them agree.
    wire::Fields backwards(line);
    for (size_t i = expected.size(); i-- > 0;) EXPECT_EQ(expected[i], backwards.At(i)) << line;
    wire::Fields forwards(line);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(forwards.Has(i)) << line << " field " << i;
      EXPECT_EQ(expected[i], forwards.At(i)) << line << " field " << i;
      EXPECT_EQ(expected[0], forwards.At(0)) << line;
    }
    EXPECT_FALSE(forwards.Has(expected.size())) << line;
    EXPECT_THROW(forwards.At(expected.size()), wire::MissingField) << line;
    EXPECT_THROW(forwards.Long(expected.size() + 5), wire::MissingField) << line;
    wire::Fields fresh(line);
    EXPECT_THROW(fresh.At(expected.size()), wire::MissingField) << line << ", asked first";
  }
}

TEST(WireFields, FromIsTheRestWithItsDelimiters) {
  struct Case {
    const char* line;
    size_t index;
    const char* rest;  // null: missing
  } cases[] = {
      {"A:B:meet at 10:30 on 122.8", 2, "meet at 10:30 on 122.8"},
      {"A:B:", 2, ""},
      {"A:B:::", 2, "::"},
      {"A:B:text", 0, "A:B:text"},
      {"A:B", 2, nullptr},
  };
  for (const Case& c : cases) {
    wire::Fields fields(c.line);
    if (c.rest)
      EXPECT_EQ(c.rest, fields.From(c.index)) << c.line;
    else
      EXPECT_THROW(fields.From(c.index), wire::MissingField) << c.line;
  }
  wire::Fields recipients("ME&@122800&*A", '&');
  EXPECT_EQ("@122800", recipients.At(1));
  EXPECT_EQ("*A", recipients.At(2));
}

TEST(WireFields, NumbersAsTheTokenizingReaderReadsThem) {
  const std::string line =
      " 7:-3:4294967295:-1:99999999999:-99999999999:99999999999999999999:3e:1e999:0x10:"
      "nan:+12.5e1: 8.25 :";
  wire::Fields fields(line);
  const size_t count = ReaderFields(line).size();
  ASSERT_EQ(14u, count);
  // A reader moved on to field i, for each kind of number.
  auto at = [&](size_t i) {
    auto reader = std::make_unique<CFieldReader>(line.c_str(), ":");
    for (size_t k = 0; k < i; ++k) reader->Next();
    return reader;
  };
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(at(i)->NextLong(), fields.Long(i)) << "field " << i;
    EXPECT_EQ(at(i)->NextInt32(), fields.Int32(i)) << "field " << i;
    EXPECT_EQ(at(i)->NextLow32(), fields.Low32(i)) << "field " << i;
    EXPECT_EQ(at(i)->NextFiniteDouble(), fields.FiniteDouble(i)) << "field " << i;
  }
  // A few literal readings, so that both cannot drift together.
  EXPECT_EQ(4294967295u, fields.Low32(3));
  EXPECT_EQ(INT32_MAX, fields.Int32(4));
  EXPECT_EQ(std::nullopt, fields.FiniteDouble(8));
  EXPECT_EQ(125.0, fields.FiniteDouble(11));
  EXPECT_EQ(0, fields.Long(10));
}
