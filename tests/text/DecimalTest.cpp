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
      "48.51000", "-33.94610", "0.00000",  "-0.0", "151.17720",        "3500",
      ".5",       "5.",        "000012.5", "0.1",  "9007199254740993", "123456789012345.6",
      "1e5",      "2.5E-3"};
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
