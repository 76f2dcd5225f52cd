// A small stand-in for the system's internet-session classes (session,
// HTTP connection, HTTP request) over libcurl: enough for one GET with a
// bounded wait and one read of its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// A transfer that failed after the request was sent off: no answer, refused,
// reset, timed out.
class InternetException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr uint32_t kFlagExistingConnect = 0x20000000;
constexpr uint32_t kAddRequestFlagReplace = 0x80000000;
constexpr uint16_t kDefaultHttpPort = 80;

struct InternetTimeouts {
  long connectMs = 10000;
  long totalMs = 20000;
};

class CHttpFile {
 public:
  // Header lines separated by "\r\n"; empty lines are skipped. With the
  // replace flag a header of the same name is replaced.
  void AddRequestHeaders(const char* headers, uint32_t flags);
  // Sends the request and takes the answer's body (at most the read limit).
  // False when the request cannot be made; throws InternetException when the
  // transfer fails.
  bool SendRequest();
  // The answer's HTTP status (0 before an answer). A redirect (3xx) is
  // never followed: it could send the request anywhere, also into the
  // pilot's own network.
  long StatusCode() const { return status_; }
  // Copies up to max bytes of the body; the number copied.
  int Read(char* buffer, int max);
  void Close();

 private:
  friend class CHttpConnection;
  std::string url_, agent_;
  std::string headers_;  // "Name: value\n" lines
  InternetTimeouts timeouts_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::string body_;
  size_t readPos_ = 0;
  long status_ = 0;
};

class CHttpConnection {
 public:
  // Null for a verb other than GET or a path that does not start with "/".
  std::unique_ptr<CHttpFile> OpenRequest(const char* verb, const char* path, uint32_t flags);
  void Close() {}

 private:
  friend class CInternetSession;
  std::string base_, agent_;
  InternetTimeouts timeouts_;
  const std::atomic<bool>* cancel_ = nullptr;
};

class CInternetSession {
 public:
  // The proxy comes from the environment (the preconfigured settings).
  CInternetSession(const char* agent, uint32_t context = 1);
  // A set flag ends a running transfer within about a second.
  void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  void SetTimeouts(const InternetTimeouts& timeouts) { timeouts_ = timeouts; }
  // "host" or "host:port"; null when the text is no host name.
  std::unique_ptr<CHttpConnection> GetHttpConnection(const std::string& server,
                                                     uint16_t port = kDefaultHttpPort);
  void Close() {}

 private:
  std::string agent_;
  InternetTimeouts timeouts_;
  const std::atomic<bool>* cancel_ = nullptr;
};

// A web server as a pilot types it: "host" or "host:port" (port 1 to
// 65535), blanks around it, "http://" before it and "/" after it dropped.
// True with the plain "host" or "host:port"; false for anything else (a path,
// another scheme, a port out of range, characters no host name has).
bool ParseWebServer(const std::string& text, std::string* server);

// Everything but the unreserved characters as %XX, so a text can only ever
// be one query value.
std::string PercentEncode(const std::string& text);

}  // namespace platform
