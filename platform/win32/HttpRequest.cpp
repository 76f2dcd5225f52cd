#include "platform/http/HttpRequest.h"

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http/InternetSession.h"

namespace platform {

void StartHttp() {}

namespace {

// Closes the session handle when the cancel flag is set, which ends
// WinINet's blocking calls at once; looks every 100 ms.
class CancelWatch {
 public:
  CancelWatch(HINTERNET session, const std::atomic<bool>* cancel) {
    if (!cancel) return;
    thread_ = std::thread([this, session, cancel] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_) {
        if (cancel->load()) {
          InternetCloseHandle(session);
          closed_ = true;
          return;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(100));
      }
    });
  }
  ~CancelWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Closed() const { return closed_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

std::string LastErrorText(DWORD error) {
  char text[256] = {};
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
      GetModuleHandleA("wininet.dll"), error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n ? std::string(text) : "WinINet error " + std::to_string(error);
}

}  // namespace

// url_ is "http://host:port/path", as CHttpConnection made it.
bool CHttpFile::SendRequest() {
  body_.clear();
  readPos_ = 0;
  status_ = 0;
  const std::string scheme = "http://";
  if (url_.compare(0, scheme.size(), scheme) != 0) return false;
  size_t slash = url_.find('/', scheme.size());
  size_t colon = url_.rfind(':', slash);
  if (slash == std::string::npos || colon == std::string::npos || colon < scheme.size())
    return false;
  std::string host = url_.substr(scheme.size(), colon - scheme.size());
  INTERNET_PORT port = INTERNET_PORT(std::stoi(url_.substr(colon + 1, slash - colon - 1)));
  std::string path = url_.substr(slash);

  // The proxy as the system is set up (the preconfigured settings).
  HINTERNET session =
      InternetOpenA(agent_.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  DWORD connectMs = DWORD(timeouts_.connectMs), totalMs = DWORD(timeouts_.totalMs);
  InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
  InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &totalMs, sizeof totalMs);
  InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &totalMs, sizeof totalMs);
  CancelWatch watch(session, cancel_);

  std::string failure;
  bool sent = false;
  HINTERNET connection =
      InternetConnectA(session, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = nullptr;
  if (connection) {
    // No redirect is followed (see StatusCode), nothing is cached or kept.
    const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                        INTERNET_FLAG_PRAGMA_NOCACHE;
    request =
        HttpOpenRequestA(connection, "GET", path.c_str(), nullptr, nullptr, nullptr, flags, 0);
  }
  if (request) {
    std::string headers;
    size_t start = 0;
    for (size_t end; (end = headers_.find('\n', start)) != std::string::npos; start = end + 1)
      headers += headers_.substr(start, end - start) + "\r\n";
    if (!headers.empty())
      HttpAddRequestHeadersA(request, headers.c_str(), DWORD(headers.size()),
                             HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    sent = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (sent) {
      DWORD status = 0, size = sizeof status;
      if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                         nullptr))
        status_ = long(status);
      char chunk[512];
      DWORD got = 0;
      while (body_.size() < kHttpBodyLimit &&
             InternetReadFile(request, chunk, sizeof chunk, &got) && got > 0) {
        size_t room = kHttpBodyLimit - body_.size();
        body_.append(chunk, got < room ? got : room);
      }
    } else {
      failure = LastErrorText(GetLastError());
    }
  } else {
    failure = LastErrorText(GetLastError());
  }
  bool cancelled = watch.Closed() || (cancel_ && cancel_->load());
  if (request) InternetCloseHandle(request);
  if (connection) InternetCloseHandle(connection);
  if (!watch.Closed()) InternetCloseHandle(session);
  if (sent) return true;
  if (cancelled) return false;
  if (!connection || !request) return false;
  throw InternetException(failure);
}

}  // namespace platform
