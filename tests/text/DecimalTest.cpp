// The decimal reading of a field against the C library's: the same double,
// bit for bit, for the numbers positions carry and for the long ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "text/Decimal.h"

namespace {

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

TEST(Decimal, DoublesAsStrtodReadsThem) {
  std::mt19937_64 random(31);
  const char* const fixed[] = {
      "48.51000", "-33.94610", "0.00000", "-0.0", "151.17720", "3500", ".5", "5.", "000012.5",
      "0.1", "9007199254740993", "123456789012345.6", "1e5", "2.5E-3",
      // Around the one-pass reading: a sign, blanks or text around the digits,
      // 2^53 and one more, more decimals than exact powers of ten.
      "+48.5", " 48.5", "48.5x", "48.5 ", "-", "", "-.5", "1.", "9007199254740992",
      "9007199254740993.0", "0.00000000000000000000001", "12345678901234567890"};
  std::vector<std::string> numbers(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 200000; ++i) {
    std::string number = (random() & 1) ? "-" : "";
    const int whole = int(random() % 12), decimals = int(random() % 20);
    for (int k = 0; k < whole; ++k) number += char('0' + random() % 10);
    if (decimals || !whole) number += '.';
    for (int k = 0; k < decimals; ++k) number += char('0' + random() % 10);
    if (!whole && !decimals) number += '0';
    numbers.push_back(number);
  }
  for (const std::string& number : numbers) {
    const std::optional<double> read = DecimalDouble(number);
    ASSERT_TRUE(read) << number;
    ASSERT_EQ(Bits(std::strtod(number.c_str(), nullptr)), Bits(*read)) << number;
  }
}

TEST(Decimal, WholeNumbersAsStrtollReadsThem) {
  const char* const numbers[] = {"0",
                                 "-0",
                                 "1200",
                                 "-17",
                                 "+17",
                                 " 42",
                                 "42 ",
                                 "12x",
                                 "--5",
                                 "-",
                                 "",
                                 "999999999999999999",
                                 "-999999999999999999",
                                 "9223372036854775807",
                                 "-9223372036854775808",
                                 "9223372036854775808",
                                 "-9223372036854775809",
                                 "00000000000000000000000000012"};
  for (const char* number : numbers)
    EXPECT_EQ(std::strtoll(number, nullptr, 10), DecimalLongLong(number)) << '"' << number << '"';
}
