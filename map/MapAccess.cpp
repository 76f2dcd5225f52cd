#include "map/MapAccess.h"

#include "platform/Random.h"

namespace livemap {

std::string NewToken() {
  unsigned char bytes[32];
  platform::RandomBytes(bytes, sizeof bytes);  // no randomness: no token, the process stops
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;  // the length is no secret
  return platform::SameBytes(a.data(), b.data(), a.size());
}

bool IsOwnHost(const std::string& hostHeader, int port) {
  // An exact match: with port 6889, "localhost:6889" is refused.
  return hostHeader == "127.0.0.1:" + std::to_string(port);
}

bool IsPageFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  // Single dots inside a name are fine: "app.min.js" passes, "a..js" does not.
  return name.find("..") == std::string::npos;
}

const char* ContentType(const std::string& name) {
  // Case counts: "A.PNG" falls through to the last return.
  auto endsWith = [&](const char* end) {
    std::string e = end;
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".json")) return "application/json";
  if (endsWith(".png")) return "image/png";
  if (endsWith(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace livemap
