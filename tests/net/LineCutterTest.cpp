// Cutting the received bytes into lines: a line stays one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/LineCutter.h"
#include "tests/support/Limits.h"

namespace {

using Lines = std::vector<std::string>;

// Feeds the pieces one after the other, as separate segments.
Lines Cut(const std::vector<std::string>& pieces, CLineCutter* keep = nullptr) {
  CLineCutter local;
  CLineCutter& cutter = keep ? *keep : local;
  Lines lines;
  for (const std::string& piece : pieces) cutter.Feed(piece.data(), piece.size(), lines);
  return lines;
}

}  // namespace

TEST(LineCutterTest, EndsAndSegments) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    Lines lines;
  } cases[] = {
      {"two in one segment", {"$ERa:b:1\r\n#TMa:b:two\r\n"}, {"$ERa:b:1", "#TMa:b:two"}},
      {"split mid-field", {"#TMSERVER:ABC1", "23:split\r\n"}, {"#TMSERVER:ABC123:split"}},
      {"CR and LF in two segments", {"#TMa:b\r", "\n"}, {"#TMa:b"}},
      {"LF alone stays", {"$PIlf:only\n"}, {"$PIlf:only\n"}},
      {"a lone CR is text", {"#TMa\rb\r\n"}, {"#TMa\rb"}},
      {"empty line", {"\r\n"}, {""}},
      {"unended line waits", {"#TMhalf"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, Cut(c.pieces)) << c.name;
}

// A pilot's long text relayed by the server must not turn its tail into a
// line of its own: "$!!" would remove the user, "@" forge traffic.
TEST(LineCutterTest, TheTailOfALongLineIsDroppedNotMadeALine) {
  // The tail starts right past the 1023 characters of the line buffer.
  const std::string head = "#TMEVIL:ME:";
  const std::string filler(corvatest::kLineTextLimit - head.size(), 'x');
  for (const std::string tail :
       {"$!!SERVER:ME:bye", "@N:FORGED:1200:1:48.5:2.25:3500:120:1024:0", "$CQSERVER:ME:INF"}) {
    const std::string line = head + filler + tail;
    ASSERT_GT(line.size(), corvatest::kLineTextLimit);
    // One segment, and the same bytes trickling in small pieces.
    std::vector<std::string> pieces;
    for (size_t i = 0; i < line.size(); i += 100) pieces.push_back(line.substr(i, 100));
    pieces.push_back("\r\n$ERSERVER:ME:1\r\n");
    for (const auto& input : {std::vector<std::string>{line + "\r\n$ERSERVER:ME:1\r\n"}, pieces}) {
      Lines lines = Cut(input);
      ASSERT_EQ(2u, lines.size()) << tail;
      EXPECT_EQ(line.substr(0, corvatest::kLineTextLimit), lines[0]) << "cut, as one line";
      EXPECT_EQ("$ERSERVER:ME:1", lines[1]) << "the next real line is whole";
    }
  }
}

TEST(LineCutterTest, LengthsAroundTheLimit) {
  const size_t max = corvatest::kLineTextLimit;
  struct Case {
    size_t length;
    const char* end;
    size_t textLength;
  } cases[] = {
      {max, "\r\n", max}, {max - 1, "\n", max},  // the LF still fits
      {max, "\n", max},   {max + 1, "\r\n", max}, {max + 1, "\n", max}, {5000, "\r\n", max},
  };
  for (const Case& c : cases) {
    Lines lines = Cut({std::string(c.length, 'a') + c.end + "#TMnext\r\n"});
    ASSERT_EQ(2u, lines.size()) << c.length << " + " << (c.end[0] == '\r' ? "CRLF" : "LF");
    EXPECT_EQ(c.textLength, lines[0].size()) << c.length;
    EXPECT_EQ("#TMnext", lines[1]) << c.length;
  }
}

TEST(LineCutterTest, MegabytesWithoutALineEndStayOneCutLine) {
  CLineCutter cutter;
  std::string chunk(64 * 1024, 'y');
  Lines lines;
  for (int i = 0; i < 64; ++i) cutter.Feed(chunk.data(), chunk.size(), lines);  // 4 MB, no end
  EXPECT_TRUE(lines.empty());
  cutter.Feed("\r\n", 2, lines);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(corvatest::kLineTextLimit, lines[0].size());
}
