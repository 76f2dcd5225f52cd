// A small HTTP server on loopback for the web tests: scripted answers per
// path (with its query), a record of every request, and a mode that accepts
// connections and never answers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvatest {

class HttpServer {
 public:
  struct Request {
    std::string method, target;                         // "GET", "/network/metar.asp?id=EDDF"
    std::string head;                                   // request line and headers as received
    std::string Header(const std::string& name) const;  // value, or empty
  };

  explicit HttpServer(const std::string& ip = "127.0.0.1", uint16_t port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False (with Error()) when the address cannot be bound. Port 0 picks one.
  bool Start();
  void Stop();
  const std::string& Error() const { return error_; }
  std::string Endpoint() const;  // "ip:port"

  // 200 with the body for exactly this target; anything else gets 404 with
  // the default body.
  void Answer(const std::string& target, const std::string& body);
  void SetDefault(const std::string& body);
  // This target answers with the status (a 3xx) and a Location header.
  void Redirect(const std::string& target, int status, const std::string& location);
  // Accepts and reads, but never answers nor closes (until Stop).
  void SetSilent(bool silent);

  std::vector<Request> Requests() const;
  bool WaitForRequests(size_t count, int timeoutMs) const;

 private:
  void Run();
  void Serve(int fd);

  std::string ip_;
  uint16_t port_;
  std::string error_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> answers_;
  std::map<std::string, std::pair<int, std::string>> redirects_;
  std::string default_;
  bool silent_ = false;
  std::vector<Request> requests_;
  std::vector<int> held_;  // silent connections
};

}  // namespace corvatest
