#include "platform/http/InternetSession.h"
#include "platform/http/HttpRequest.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {

// The most a request keeps of an answer; more is never read.
bool IsHostText(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!std::isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xE9 gives the indexes 14 and 9 and becomes %E9; a signed
  // char would index before the table.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

CInternetSession::CInternetSession(const char* agent, uint32_t) : agent_(agent ? agent : "") {
  StartHttp();
}

namespace {

// "host" or "host:port" into its parts; false when it is neither.
bool SplitHostPort(const std::string& server, std::string* host, uint16_t* port) {
  *host = server;
  size_t colon = server.rfind(':');
  if (colon != std::string::npos) {
    *host = server.substr(0, colon);
    std::string digits = server.substr(colon + 1);
    // At most five digits keeps std::stol within range, so it cannot throw; the range check then
    // refuses 0 and 65536.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    long p = std::stol(digits);
    if (p < 1 || p > 65535) return false;
    *port = uint16_t(p);
  }
  return IsHostText(*host);
}

}  // namespace

bool ParseWebServer(const std::string& text, std::string* server) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  std::string s = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
  const char kScheme[] = "http://";
  if (s.size() >= sizeof kScheme - 1 && strncasecmp(s.c_str(), kScheme, sizeof kScheme - 1) == 0)
    s.erase(0, sizeof kScheme - 1);
  if (!s.empty() && s.back() == '/') s.pop_back();
  std::string host;
  uint16_t port = kDefaultHttpPort;
  if (!SplitHostPort(s, &host, &port)) return false;
  *server = s;
  return true;
}

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(const std::string& server,
                                                                     uint16_t port) {
  std::string host;
  // A port inside server wins over the argument, since port is written only when a colon is
  // present.
  if (!SplitHostPort(server, &host, &port)) return nullptr;
  auto connection = std::unique_ptr<CHttpConnection>(new CHttpConnection);
  connection->base_ = "http://" + host + ":" + std::to_string(port);
  connection->agent_ = agent_;
  connection->timeouts_ = timeouts_;
  connection->cancel_ = cancel_;
  return connection;
}

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(const char* verb, const char* path,
                                                        uint32_t) {
  if (!verb || std::strcmp(verb, "GET") != 0 || !path || path[0] != '/') return nullptr;
  // A space or line break would cut the request line short, and '#' would start a fragment that is
  // not sent. Bytes from 0x80 up pass unchanged.
  for (const char* p = path; *p; ++p)
    if ((unsigned char)*p <= ' ' || *p == '#' || *p == 0x7f) return nullptr;
  auto file = std::unique_ptr<CHttpFile>(new CHttpFile);
  file->url_ = base_ + path;
  file->agent_ = agent_;
  file->timeouts_ = timeouts_;
  file->cancel_ = cancel_;
  return file;
}

// Stores the lines with '\n' endings for SendRequest to split: "A: 1\r\nB: 2" becomes "A: 1\nB:
// 2\n". Repeated calls add to the list, and blank lines are skipped.
void CHttpFile::AddRequestHeaders(const char* headers, uint32_t) {
  if (!headers) return;
  std::string text = headers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty()) headers_ += line + "\n";
    start = end + 2;
  }
}

// Continues where the last call stopped and returns 0 at the end. No terminator is added, so the
// caller must use the count.
int CHttpFile::Read(char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  size_t n = body_.size() - readPos_;
  if (n > size_t(max)) n = size_t(max);
  std::memcpy(buffer, body_.data() + readPos_, n);
  readPos_ += n;
  return int(n);
}

void CHttpFile::Close() {
  body_.clear();
  readPos_ = 0;
}

}  // namespace platform
