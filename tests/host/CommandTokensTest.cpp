// The words of the command language: a line into tokens, a token as a
// four-character code.
#include "host/CommandTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapi/HostTable.h"

namespace flyhost {
namespace {

struct TokenCase {
  const char* line;
  std::vector<std::string> texts;
  std::vector<bool> quoted;
};

TEST(Tokenize, SplitsAtBlanksKeepsQuotedTextAndDropsComments) {
  const TokenCase cases[] = {
      {"menu Plugins CorvaLink", {"menu", "Plugins", "CorvaLink"}, {false, false, false}},
      {"  \tframes\t 3  \r", {"frames", "3"}, {false, false}},
      {"expect history \"Added: DEF456\"", {"expect", "history", "Added: DEF456"}, {0, 0, 1}},
      {"x \"say \\\"hi\\\" \\\\ \\n\"", {"x", "say \"hi\" \\ \\n"}, {0, 1}},
      {"x \"\" y", {"x", "", "y"}, {0, 1, 0}},
      {"frames 3 # and then", {"frames", "3"}, {0, 0}},
      {"x \"a # b\"", {"x", "a # b"}, {0, 1}},
      {"x a#b", {"x", "a#b"}, {0, 0}},
      {"   # only a comment", {}, {}},
      {"", {}, {}},
      // Blank lines of every kind are empty, not an error.
      {" \t\r\n ", {}, {}},
      // A quote inside a bare word is part of it; quoted strings may touch
      // through any blank; a backslash keeps only \" and \\.
      {"a\"b c", {"a\"b", "c"}, {0, 0}},
      {"\"a\"\t\"b\"", {"a", "b"}, {1, 1}},
      {"x \"ends \\\\\"", {"x", "ends \\"}, {0, 1}},
      {"x \"\\t\\\"\"", {"x", "\\t\""}, {0, 1}},
      {"x\"#", {"x\"#"}, {0}},
      {"x \x01\x7f", {"x", "\x01\x7f"}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<Token> tokens = {{"left over", true}};  // cleared first
    std::string error;
    ASSERT_TRUE(Tokenize(c.line, &tokens, &error)) << error;
    ASSERT_EQ(tokens.size(), c.texts.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].text, c.texts[i]);
      EXPECT_EQ(tokens[i].quoted, bool(c.quoted[i]));
    }
  }
}

TEST(Tokenize, RefusesBrokenQuotes) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"expect history \"Added", "unterminated"},    {"\"", "unterminated"},
      {"x \"escaped end\\\"", "unterminated"},  // \" does not close
      {"x \"trailing \\", "unterminated"},           {"x \"abc\"def", "followed by a blank"},
      {"x \"abc\"# comment", "followed by a blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(Tokenize(c.line, &tokens, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::vector<Token> tokens;
  EXPECT_FALSE(Tokenize("\"", &tokens, nullptr));  // the reason is optional
}

TEST(Codes, FourCharactersExactly) {
  uint32_t code = 0;
  ASSERT_TRUE(ParseCode("cvMN", &code));
  EXPECT_EQ(code, FourCC("cvMN"));
  EXPECT_EQ(CodeText(code), "cvMN");
  EXPECT_FALSE(ParseCode("cvM", &code));
  EXPECT_FALSE(ParseCode("cvMNx", &code));
  EXPECT_EQ(CodeText(7), "7");  // not printable: shown as a number
}

}  // namespace
}  // namespace flyhost
