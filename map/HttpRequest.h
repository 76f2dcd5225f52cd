// One HTTP/1.1 request read piece by piece, within fixed bounds: the request
// line, the header lines (their number and bytes), the body (by its length or
// in chunks). Whatever passes a bound ends the request with the status to
// answer; nothing past a bound is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace livemap {

struct HttpLimits {
  size_t headBytes = 16 * 1024;  // the request line, header lines, chunk lines and trailers
  size_t headers = 64;           // header lines and trailers
  size_t body = 4096;            // by Content-Length or all chunks together
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target up to a '?'
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (in any case), or "".
  const std::string& Header(const char* name) const;
  bool KeepAlive() const;
  bool ExpectsContinue() const;
};

class CRequestParser {
 public:
  enum class State { Line, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };
  // Asked once the request line is in: false refuses the request (403)
  // before a header is read.
  using LineCheck = std::function<bool(const HttpRequest&)>;

  CRequestParser(const HttpLimits& limits, LineCheck check)
      : limits_(limits), check_(std::move(check)) {}

  // Takes bytes until the request is complete or refused; returns how many
  // it took (the rest belong to the next request).
  size_t Feed(const char* data, size_t size);
  State state() const { return state_; }
  bool Started() const { return started_; }
  // Whether the head is in and a body is still to come.
  bool InBody() const {
    return state_ == State::Body || state_ == State::ChunkSize || state_ == State::ChunkData ||
           state_ == State::ChunkEnd || state_ == State::Trailers;
  }
  // The status to answer with once Failed.
  int FailStatus() const { return failStatus_; }
  const HttpRequest& request() const { return request_; }
  HttpRequest& request() { return request_; }

 private:
  // A whole line (its line break taken off) in the current state.
  void OnLine(std::string& line);
  void OnRequestLine(const std::string& line);
  void OnHeaderLine(const std::string& line, bool trailer);
  void OnHeadEnd();
  void OnChunkSize(const std::string& line);
  void Fail(int status) {
    state_ = State::Failed;
    failStatus_ = status;
  }

  HttpLimits limits_;
  LineCheck check_;
  State state_ = State::Line;
  bool started_ = false;
  HttpRequest request_;
  std::string line_;  // the line being read
  size_t headUsed_ = 0;
  size_t lines_ = 0;
  size_t remaining_ = 0;  // of the body or the chunk being read
  int failStatus_ = 0;
};

}  // namespace livemap
