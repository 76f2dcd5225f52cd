// The live map's HTTP front: a request read within its bounds whether it
// comes whole or a byte at a time, refused with the status that names the
// bound it passed, and a request that takes too long cut off in its time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "map/HttpFront.h"
#include "map/HttpRequest.h"
#include "tests/support/Limits.h"
#include "tests/support/Listen.h"
#include "tests/support/RawConnection.h"

namespace {

using livemap::CHttpFront;
using livemap::CRequestParser;
using livemap::HttpLimits;
using livemap::HttpRequest;
using livemap::HttpResponse;
using State = CRequestParser::State;

struct Parsed {
  State state;
  int status;
  size_t used;
  HttpRequest request;
};

// The parser over the text, whole or a byte at a time; the line check
// refuses a target of "/refused".
Parsed Parse(const std::string& text, bool byteByByte) {
  HttpLimits limits;
  CRequestParser parser(limits, [](const HttpRequest& r) { return r.path != "/refused"; });
  size_t used = 0;
  if (byteByByte) {
    while (used < text.size() && parser.state() != State::Done && parser.state() != State::Failed)
      used += parser.Feed(text.data() + used, 1);
  } else {
    used = parser.Feed(text.data(), text.size());
  }
  return {parser.state(), parser.FailStatus(), used, parser.request()};
}

std::string Lines(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

TEST(HttpRequestTest, EachBoundAndMalformedHeadGetsItsStatus) {
  const std::string get = "GET /a HTTP/1.1\r\n";
  const std::string post = "POST /a HTTP/1.1\r\n";
  const int body = corvatest::kMapBodyLimit;
  struct Case {
    const char* what;
    std::string text;
    int status;  // 0: read whole
  } cases[] = {
      {"plain", get + "Host: h\r\n\r\n", 0},
      {"bare line feeds", "GET /a HTTP/1.1\nHost: h\n\n", 0},
      {"headers at the count", get + Lines(corvatest::kMapHeaderLineLimit, "X: y\r\n") + "\r\n", 0},
      {"headers past the count",
       get + Lines(corvatest::kMapHeaderLineLimit + 1, "X: y\r\n") + "\r\n", 431},
      {"head past its bytes", get + "X: " + std::string(corvatest::kMapHeadLimit, 'y'), 431},
      {"request line past the bytes", "GET /" + std::string(corvatest::kMapHeadLimit, 'a'), 414},
      {"refused at the request line, before any header", "GET /refused HTTP/1.1\r\n", 403},
      {"length at the bound",
       post + "Content-Length: " + std::to_string(body) + "\r\n\r\n" + std::string(body, 'x'), 0},
      {"length past the bound, told before the body",
       post + "Content-Length: " + std::to_string(body + 1) + "\r\n\r\n", 413},
      {"length that overflows", post + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
      {"length not a number", post + "Content-Length: 12a\r\n\r\n", 400},
      {"two lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"length and chunks", post + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"a coding not known", post + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {"chunks at the bound",
       post + "Transfer-Encoding: chunked\r\n\r\n" +
           Lines(body / 1024, "400\r\n" + std::string(1024, 'x') + "\r\n") + "0\r\n\r\n",
       0},
      {"chunks past the bound",
       post + "Transfer-Encoding: chunked\r\n\r\n" +
           Lines(body / 1024, "400\r\n" + std::string(1024, 'x') + "\r\n") + "1\r\n",
       413},
      {"one chunk that overflows",
       post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", 413},
      {"chunk size not hexadecimal", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"chunk without its line break", post + "Transfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n", 400},
      {"trailers past the count",
       post + "Transfer-Encoding: chunked\r\n\r\n0\r\n" +
           Lines(corvatest::kMapHeaderLineLimit + 1, "T: v\r\n") + "\r\n",
       431},
      {"folded header", get + "X: y\r\n continued\r\n\r\n", 400},
      {"header without a colon", get + "X y\r\n\r\n", 400},
      {"header name with a space", get + "X y: z\r\n\r\n", 400},
      {"control byte in a value",
       get + "X: a\x01"
             "b\r\n\r\n",
       400},
      {"two hosts", get + "Host: a\r\nHost: b\r\n\r\n", 400},
      {"no version", "GET /a\r\n\r\n", 400},
      {"another version", "GET /a HTTP/2.0\r\n\r\n", 505},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      Parsed p = Parse(c.text, byteByByte);
      const char* how = byteByByte ? " (byte by byte)" : "";
      if (c.status == 0) {
        EXPECT_EQ(State::Done, p.state) << c.what << how << " failed " << p.status;
        EXPECT_EQ(c.text.size(), p.used) << c.what << how;
      } else {
        EXPECT_EQ(State::Failed, p.state) << c.what << how;
        EXPECT_EQ(c.status, p.status) << c.what << how;
      }
    }
  }
}

TEST(HttpRequestTest, TheRequestAsReadAndTheNextOneLeftForItsTurn) {
  const std::string first =
      "POST /tok/send?x=1 HTTP/1.1\r\nhost: h\r\nConnection: close\r\n"
      "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n3\r\n ok\r\n0\r\nT: v\r\n\r\n";
  const std::string text = first + "GET /next HTTP/1.1\r\n\r\n";
  for (bool byteByByte : {false, true}) {
    Parsed p = Parse(text, byteByByte);
    ASSERT_EQ(State::Done, p.state);
    EXPECT_EQ(first.size(), p.used) << "the next request is not taken";
    EXPECT_EQ("POST", p.request.method);
    EXPECT_EQ("/tok/send", p.request.path);
    EXPECT_EQ("h", p.request.Header("Host"));
    EXPECT_EQ("hello ok", p.request.body);
    EXPECT_FALSE(p.request.KeepAlive());
    EXPECT_TRUE(p.request.Header("T").empty()) << "a trailer is no header";
  }
  EXPECT_FALSE(Parse("GET / HTTP/1.0\r\n\r\n", false).request.KeepAlive());
  EXPECT_TRUE(Parse("GET / HTTP/1.1\r\n\r\n", false).request.KeepAlive());
}

// The front with short times, so that the cut is seen quickly.
class HttpFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    livemap::FrontLimits limits;
    limits.request = std::chrono::milliseconds(300);
    limits.linger = std::chrono::milliseconds(100);
    CHttpFront::Handlers handlers;
    handlers.request = [](const HttpRequest&, HttpResponse& res) {
      res.body = "ok";
      res.contentType = "text/plain";
    };
    front_ = std::make_unique<CHttpFront>(limits, "", handlers);
    port_ = corvatest::FreeLoopbackPort();
    ASSERT_NE(0, port_) << "no free port";
    std::string why;
    ASSERT_TRUE(front_->Start(port_, &why)) << why;
  }
  std::unique_ptr<CHttpFront> front_;
  int port_ = 0;
};

TEST_F(HttpFrontTest, ARequestThatDoesNotArriveWholeInItsTimeIsCutOff) {
  corvatest::RawConnection drip(port_), idle(port_), whole(port_);
  ASSERT_TRUE(drip.Send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(whole.Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(0u, whole.Read(std::chrono::milliseconds(100)).find("HTTP/1.1 200 OK\r\n"));
  const auto start = std::chrono::steady_clock::now();
  std::string got;
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    drip.Send("X-" + std::to_string(i) + ": y\r\n");
    got += drip.Read(std::chrono::milliseconds(50), &closed);
  }
  EXPECT_TRUE(closed) << "the drip went on";
  EXPECT_EQ(0u, got.find("HTTP/1.1 408 ")) << got;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  bool idleClosed = false;
  EXPECT_EQ("", idle.Read(std::chrono::milliseconds(500), &idleClosed)) << "nothing asked";
  EXPECT_TRUE(idleClosed);
  // A kept connection gets the same time for its next request.
  EXPECT_EQ("", whole.Read(std::chrono::milliseconds(500), &closed));
  EXPECT_TRUE(closed);
}

}  // namespace
