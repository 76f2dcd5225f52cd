// Who may read the live map, which files it serves, and how network text
// reaches the page.
#include <gtest/gtest.h>

#include <string>

#include "map/MapAccess.h"
#include "map/Snapshot.h"

using livemap::IsOwnHost;
using livemap::IsPageFileName;
using livemap::SameSecret;

// The names go in just as written: "%2e%2e" is refused in its encoded form, with no decoding
// first. Digits, hyphens and underscores pass, while a name of 65 letters does not.
TEST(MapAccessTest, OnlyPlainNamesOfThePageFolderAreFiles) {
  struct Case {
    std::string name;
    bool served;
  } cases[] = {
      {"index.html", true},
      {"leaflet.js", true},
      {"countries-50m.json", true},
      {"map_2.css", true},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"../flyhost.ini", false},
      {"a/b.js", false},
      {"a..b", false},
      {"%2e%2e", false},
      {"a b", false},
      {"x\\y", false},
      {std::string(65, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.served, IsPageFileName(c.name)) << c.name;
}

TEST(MapAccessTest, TheHostHeaderMustBeTheLoopbackAddressAndThePort) {
  struct Case {
    const char* host;
    bool own;
  } cases[] = {
      {"127.0.0.1:6889", true},   {"localhost:6889", false},    {"127.0.0.1", false},
      {"127.0.0.1:6890", false},  {"evil.example:6889", false}, {"", false},
      {"127.0.0.1:6889 ", false}, {"127.0.0.2:6889", false},    {"[::1]:6889", false},
      {"127.0.0.1:06889", false},
  };
  // The match is exact: a trailing space, a leading zero in the port or a missing port is enough
  // to refuse, and so is "localhost", though it usually names the same machine.
  for (const Case& c : cases) EXPECT_EQ(c.own, IsOwnHost(c.host, 6889)) << c.host;
}

TEST(MapAccessTest, TokensAreFreshAndComparedWhole) {
  const std::string a = livemap::NewToken(), b = livemap::NewToken();
  EXPECT_EQ(64u, a.size());
  EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
  EXPECT_NE(a, b);
  EXPECT_TRUE(SameSecret(a, a));
  std::string last = a;
  // Changes the last digit alone, to one that surely differs, so a comparison that stops early
  // would wrongly accept it.
  last.back() = last.back() == '0' ? '1' : '0';
  EXPECT_FALSE(SameSecret(a, last));
  EXPECT_FALSE(SameSecret(a, a.substr(0, 63)));
  // Two empty strings are equal, yet must not match: an absent secret opens nothing.
  EXPECT_FALSE(SameSecret("", ""));
}

TEST(MapAccessTest, NetworkTextBecomesAJsonStringThatHoldsNoMarkup) {
  struct Case {
    std::string text, json;
  } cases[] = {
      {"<img src=x onerror=alert(1)>", "\"\\u003cimg src=x onerror=alert(1)\\u003e\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"bell\x07", "\"bell\\u0007\""},
      {"Tom & Jerry", "\"Tom \\u0026 Jerry\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},             // UTF-8 stays
      {"bad\xff", "\"bad\\ufffd\""},                  // not UTF-8
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},             // an overlong zero
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"cut\xe2\x82", "\"cut\\ufffd\\ufffd\""},       // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, JsonString(c.text)) << c.text;
}
