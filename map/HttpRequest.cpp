#include "map/HttpRequest.h"

#include <cstring>

namespace livemap {

namespace {

bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A comma-separated header value holding that word (in any case).
bool HasWord(const std::string& value, const char* word) {
  size_t at = 0;
  while (at <= value.size()) {
    size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    size_t b = at, e = end;
    while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
    while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
    if (SameName(value.substr(b, e - b), word)) return true;
    at = end + 1;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::string& HttpRequest::Header(const char* name) const {
  static const std::string kNone;
  for (const auto& h : headers)
    if (SameName(h.first, name)) return h.second;
  return kNone;
}

bool HttpRequest::KeepAlive() const {
  const std::string& c = Header("Connection");
  return http10 ? HasWord(c, "keep-alive") : !HasWord(c, "close");
}

bool HttpRequest::ExpectsContinue() const { return HasWord(Header("Expect"), "100-continue"); }

size_t CRequestParser::Feed(const char* data, size_t size) {
  size_t at = 0;
  while (at < size && state_ != State::Done && state_ != State::Failed) {
    started_ = true;
    if (state_ == State::Body || state_ == State::ChunkData) {
      size_t n = size - at < remaining_ ? size - at : remaining_;
      request_.body.append(data + at, n);
      at += n;
      remaining_ -= n;
      if (remaining_ == 0) state_ = state_ == State::Body ? State::Done : State::ChunkEnd;
      continue;
    }
    const void* found = std::memchr(data + at, '\n', size - at);
    size_t end = found ? size_t(static_cast<const char*>(found) - data) : size;
    size_t piece = end - at + (found ? 1 : 0);
    if (headUsed_ + line_.size() + piece > limits_.headBytes) {
      Fail(state_ == State::Line ? 414 : 431);
      break;
    }
    line_.append(data + at, end - at);
    at += piece;
    if (!found) break;
    headUsed_ += line_.size() + 1;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    OnLine(line_);
    line_.clear();
  }
  return at;
}

void CRequestParser::OnLine(std::string& line) {
  switch (state_) {
    case State::Line:
      if (!line.empty()) OnRequestLine(line);  // an empty line ahead of a request is no harm
      break;
    case State::Headers:
      if (line.empty())
        OnHeadEnd();
      else
        OnHeaderLine(line, false);
      break;
    case State::ChunkSize: OnChunkSize(line); break;
    case State::ChunkEnd:
      if (!line.empty()) return Fail(400);
      state_ = State::ChunkSize;
      break;
    case State::Trailers:
      if (line.empty())
        state_ = State::Done;
      else
        OnHeaderLine(line, true);
      break;
    default: break;
  }
}

void CRequestParser::OnRequestLine(const std::string& line) {
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || sp1 == 0 || sp2 == sp1 + 1) return Fail(400);
  request_.method = line.substr(0, sp1);
  request_.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);
  for (char c : request_.method)
    if (!IsTokenChar(c)) return Fail(400);
  for (char c : request_.target)
    if ((unsigned char)c <= ' ' || c == 0x7f) return Fail(400);
  if (version == "HTTP/1.0")
    request_.http10 = true;
  else if (version != "HTTP/1.1")
    return Fail(version.compare(0, 5, "HTTP/") == 0 ? 505 : 400);
  request_.path = request_.target.substr(0, request_.target.find('?'));
  if (check_ && !check_(request_)) return Fail(403);
  state_ = State::Headers;
}

void CRequestParser::OnHeaderLine(const std::string& line, bool trailer) {
  if (++lines_ > limits_.headers) return Fail(431);
  size_t colon = line.find(':');
  // A folded line (a space ahead) or a name with anything but a token's
  // characters is refused: a proxy might read it otherwise.
  if (colon == std::string::npos || colon == 0) return Fail(400);
  for (size_t i = 0; i < colon; ++i)
    if (!IsTokenChar(line[i])) return Fail(400);
  size_t b = colon + 1, e = line.size();
  while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
  while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
  for (size_t i = b; i < e; ++i)
    if (((unsigned char)line[i] < ' ' && line[i] != '\t') || line[i] == 0x7f) return Fail(400);
  if (trailer) return;  // read and bounded, but nothing of the request
  std::string name = line.substr(0, colon);
  for (const char* once : {"Host", "Content-Length", "Transfer-Encoding"})
    if (SameName(name, once) && !request_.Header(once).empty()) return Fail(400);
  request_.headers.emplace_back(std::move(name), line.substr(b, e - b));
}

void CRequestParser::OnHeadEnd() {
  const std::string& length = request_.Header("Content-Length");
  const std::string& coding = request_.Header("Transfer-Encoding");
  if (!coding.empty()) {
    // Both would let two readers see different bodies.
    if (!length.empty()) return Fail(400);
    if (!SameName(coding, "chunked")) return Fail(501);
    state_ = State::ChunkSize;
    return;
  }
  if (length.empty()) {
    state_ = State::Done;
    return;
  }
  size_t n = 0;
  for (char c : length) {
    if (c < '0' || c > '9') return Fail(400);
    n = n * 10 + size_t(c - '0');
    if (n > limits_.body) return Fail(413);  // said at once, not read first
  }
  remaining_ = n;
  state_ = n == 0 ? State::Done : State::Body;
}

void CRequestParser::OnChunkSize(const std::string& line) {
  size_t n = 0, i = 0;
  for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
    n = n * 16 + size_t(HexDigit(line[i]));
    if (n > limits_.body) return Fail(413);
  }
  if (i == 0 || (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t'))
    return Fail(400);
  if (n == 0) {
    state_ = State::Trailers;
    return;
  }
  if (request_.body.size() + n > limits_.body) return Fail(413);
  remaining_ = n;
  state_ = State::ChunkData;
}

}  // namespace livemap
