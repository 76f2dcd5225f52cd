// A small HTTP/1.1 server on 127.0.0.1 that no client can stall or swell:
// one thread polls every connection, each request is bounded in its head,
// its body and the time it may take to arrive, the connections are bounded
// and the rest refused at once, and Stop returns at once whatever clients do.
// Answers are made whole by a handler; an event stream gets the feed's texts
// as they come.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "map/HttpRequest.h"
#include "platform/LoopbackSocket.h"

namespace livemap {

namespace sock = platform::sock;

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // An event stream: the head now, then whatever the feed gives, until the
  // page goes or the server stops.
  bool stream = false;
};

struct FrontLimits : HttpLimits {
  int connections = 32;
  // From the connection's start (or the end of the last answer) to the last
  // byte of a request.
  std::chrono::milliseconds request{5000};
  // The longest an answer's bytes may wait for the page to take them.
  std::chrono::milliseconds write{5000};
  // An event stream with nothing new gets a comment line this often, which
  // also notices a page that has gone.
  std::chrono::milliseconds heartbeat{5000};
  // After a refusal, the request's rest is read (and dropped) this long so
  // that the page gets the answer instead of a reset.
  std::chrono::milliseconds linger{500};
};

class CHttpFront {
 public:
  struct Handlers {
    // Once the request line is in: false answers 403 before any header.
    CRequestParser::LineCheck line;
    // A whole request.
    std::function<void(const HttpRequest&, HttpResponse&)> request;
    // For an event stream: appends what is newer than cursor (and moves it);
    // asked when the stream opens, after each Wake, and once its last text
    // has gone out.
    std::function<void(uint64_t& cursor, std::string& out)> feed;
  };

  // fixedHeaders: "Name: value\r\n" lines every answer carries.
  CHttpFront(FrontLimits limits, std::string fixedHeaders, Handlers handlers);
  ~CHttpFront();
  CHttpFront(const CHttpFront&) = delete;
  CHttpFront& operator=(const CHttpFront&) = delete;

  bool Start(int port, std::string* why);
  void Stop();
  bool Running() const { return thread_.joinable(); }
  // Any thread: the streams are fed again soon.
  void Wake();
  // Event streams open now (for the handler: exact on the server's thread).
  int Streams() const { return streams_.load(std::memory_order_relaxed); }

 private:
  struct Connection;
  void Run();

  FrontLimits limits_;
  std::string fixedHeaders_;
  Handlers handlers_;
  sock::Socket listener_ = sock::kNone;
  sock::Socket wake_ = sock::kNone;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> streams_{0};
};

}  // namespace livemap
