#include "map/HttpFront.h"

#include <memory>
#include <utility>
#include <vector>

namespace livemap {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadPerPass = 16 * 1024;  // from one connection before the others' turn
constexpr size_t kDropLimit = 64 * 1024;    // read and dropped from a stream or a refused request
constexpr int kAcceptsPerPass = 64;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);  // out of descriptors
constexpr const char kKeepAlive[] = ": keep-alive\n\n";
constexpr const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr const char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
  }
}

}  // namespace

struct CHttpFront::Connection {
  enum class Phase { Reading, Writing, Streaming, Closing };
  explicit Connection(sock::Socket s) : socket(s) {}
  sock::Socket socket;
  Phase phase = Phase::Reading;
  std::unique_ptr<CRequestParser> parser;
  std::string next;  // bytes of the next request, read with this one
  std::string out;
  size_t sent = 0;
  bool closeAfter = false;
  bool continued = false;
  bool dead = false;
  Clock::time_point deadline;
  uint64_t serial = 0;  // in the order of accepting
  // Its request line passed the check once: it holds its place. Until then
  // (or once refused) the oldest gives way to a newcomer when all places are
  // taken, so that connections without the token cannot keep the page out.
  bool proven = false;
  uint64_t cursor = 0;
  size_t dropped = 0;
};

CHttpFront::CHttpFront(FrontLimits limits, std::string fixedHeaders, Handlers handlers)
    : limits_(limits), fixedHeaders_(std::move(fixedHeaders)), handlers_(std::move(handlers)) {}

CHttpFront::~CHttpFront() { Stop(); }

bool CHttpFront::Start(int port, std::string* why) {
  if (Running()) return true;
  listener_ = sock::ListenLoopback(port, 64, why);
  if (listener_ == sock::kNone) return false;
  wake_ = sock::WakeSocket();
  if (wake_ == sock::kNone) {
    if (why) *why = "no wake-up socket can be made";
    sock::Close(listener_);
    listener_ = sock::kNone;
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CHttpFront::Stop() {
  if (!Running()) return;
  stop_ = true;
  Wake();
  thread_.join();
  sock::Close(listener_);
  sock::Close(wake_);
  listener_ = wake_ = sock::kNone;
}

void CHttpFront::Wake() {
  if (wake_ != sock::kNone) sock::Send(wake_, "w", 1);  // a full queue is a wake-up already
}

void CHttpFront::Run() {
  using Phase = Connection::Phase;
  std::vector<std::unique_ptr<Connection>> conns;
  std::vector<sock::PollEntry> entries;
  Clock::time_point acceptPausedUntil{};
  uint64_t accepted = 0;
  char buffer[4096];

  auto startRequest = [&](Connection& c, Clock::time_point now) {
    c.parser = std::make_unique<CRequestParser>(limits_, handlers_.line);
    c.phase = Phase::Reading;
    c.continued = false;
    c.deadline = now + limits_.request;
  };
  auto compose = [&](int status, const std::string& type, size_t length, bool keep) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    head += fixedHeaders_;
    if (!type.empty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
  };

  std::function<void(Connection&, Clock::time_point)> write;
  std::function<void(Connection&, const char*, size_t, Clock::time_point)> take;

  auto refuse = [&](Connection& c, int status, Clock::time_point now) {
    std::string body = std::string(Reason(status)) + "\n";
    c.out = compose(status, "text/plain; charset=utf-8", body.size(), false) + body;
    c.sent = 0;
    c.phase = Phase::Writing;
    c.closeAfter = true;
    c.deadline = now + limits_.write;
    write(c, now);
  };
  auto feed = [&](Connection& c, Clock::time_point now) {
    if (handlers_.feed) handlers_.feed(c.cursor, c.out);
    c.deadline = now + (c.out.empty() ? limits_.heartbeat : limits_.write);
  };
  auto answer = [&](Connection& c, Clock::time_point now) {
    const HttpRequest& req = c.parser->request();
    HttpResponse res;
    if (handlers_.request) handlers_.request(req, res);
    const bool head = req.method == "HEAD";
    c.sent = 0;
    c.deadline = now + limits_.write;
    if (res.stream && !head) {
      // No length: the stream's end is the connection's.
      c.out = "HTTP/1.1 200 OK\r\n" + fixedHeaders_ + "Content-Type: " + res.contentType +
              "\r\nConnection: close\r\n\r\n";
      c.phase = Phase::Streaming;
      c.next.clear();
      streams_.fetch_add(1, std::memory_order_relaxed);
      c.cursor = 0;
      if (handlers_.feed) handlers_.feed(c.cursor, c.out);
    } else {
      const bool keep = req.KeepAlive() && !res.stream;
      c.out = compose(res.status, res.contentType, res.body.size(), keep);
      if (!head) c.out += res.body;
      c.phase = Phase::Writing;
      c.closeAfter = !keep;
    }
    write(c, now);
  };

  take = [&](Connection& c, const char* data, size_t size, Clock::time_point now) {
    size_t used = c.parser->Feed(data, size);
    const CRequestParser::State state = c.parser->state();
    if (state != CRequestParser::State::Line && state != CRequestParser::State::Failed)
      c.proven = true;
    switch (state) {
      case CRequestParser::State::Failed: return refuse(c, c.parser->FailStatus(), now);
      case CRequestParser::State::Done:
        c.next.assign(data + used, size - used);
        return answer(c, now);
      default:
        if (!c.continued && c.parser->InBody() && c.parser->request().ExpectsContinue()) {
          // A few bytes into an empty send queue: they go at once.
          c.continued = true;
          sock::Send(c.socket, kContinue, sizeof kContinue - 1);
        }
    }
  };

  write = [&](Connection& c, Clock::time_point now) {
    bool moved = false;
    while (c.sent < c.out.size()) {
      long n = sock::Send(c.socket, c.out.data() + c.sent, c.out.size() - c.sent);
      if (n < 0) {
        if (!sock::WouldWait()) c.dead = true;
        break;
      }
      c.sent += size_t(n);
      moved = true;
    }
    if (c.dead) return;
    if (moved) c.deadline = now + limits_.write;
    if (c.sent < c.out.size()) return;
    c.out.clear();
    c.sent = 0;
    if (c.phase == Phase::Streaming) return feed(c, now);
    if (c.phase != Phase::Writing) return;
    if (c.closeAfter) {
      c.phase = Phase::Closing;
      sock::ShutdownSending(c.socket);
      c.deadline = now + limits_.linger;
      return;
    }
    startRequest(c, now);
    if (!c.next.empty()) {
      std::string next;
      next.swap(c.next);
      take(c, next.data(), next.size(), now);
    }
  };

  auto read = [&](Connection& c, Clock::time_point now) {
    size_t budget = kReadPerPass;
    while (budget > 0 && !c.dead) {
      long n = sock::Receive(c.socket, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && !sock::WouldWait())) {
        c.dead = true;  // the page went (or has heard the refusal)
        break;
      }
      if (n < 0) break;
      budget -= size_t(n) < budget ? size_t(n) : budget;
      if (c.phase == Phase::Reading) {
        take(c, buffer, size_t(n), now);
        if (c.phase != Phase::Reading) break;  // the rest waits for the answer
      } else {
        c.dropped += size_t(n);
        if (c.dropped > kDropLimit) c.dead = true;
      }
    }
  };

  auto expire = [&](Connection& c, Clock::time_point now) {
    if (c.dead || now < c.deadline) return;
    switch (c.phase) {
      case Phase::Reading:
        if (c.parser->Started())
          refuse(c, 408, now);
        else
          c.dead = true;  // nothing asked: nothing to answer
        break;
      case Phase::Streaming:
        if (!c.out.empty()) {
          c.dead = true;  // the page takes nothing
        } else {
          c.out = kKeepAlive;
          c.deadline = now + limits_.write;
          write(c, now);
        }
        break;
      default: c.dead = true;
    }
  };

  auto drop = [&](size_t i) {
    if (conns[i]->phase == Phase::Streaming) streams_.fetch_sub(1, std::memory_order_relaxed);
    sock::Close(conns[i]->socket);
    conns[i] = std::move(conns.back());
    conns.pop_back();
  };

  while (!stop_.load()) {
    Clock::time_point now = Clock::now();
    entries.clear();
    entries.push_back({wake_, POLLIN, 0});
    size_t listenAt = 0;
    Clock::time_point next = Clock::time_point::max();
    if (now >= acceptPausedUntil) {
      listenAt = entries.size();
      entries.push_back({listener_, POLLIN, 0});
    } else {
      next = acceptPausedUntil;
    }
    const size_t first = entries.size();
    for (const auto& c : conns) {
      short events = POLLIN;
      if (c->phase == Phase::Writing || (c->phase == Phase::Streaming && !c->out.empty()))
        events = c->phase == Phase::Writing ? POLLOUT : short(POLLIN | POLLOUT);
      entries.push_back({c->socket, events, 0});
      if (c->deadline < next) next = c->deadline;
    }
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      timeout = ms < 0 ? 0 : ms > 60000 ? 60000 : int(ms);
    }
    int ready = sock::Poll(entries.data(), entries.size(), timeout);
    if (stop_.load()) break;
    now = Clock::now();
    bool fed = false;
    if (ready > 0 && entries[0].revents != 0) {
      while (sock::Receive(wake_, buffer, sizeof buffer) > 0) {
      }
      fed = true;
    }
    const size_t known = conns.size();
    for (size_t i = 0; ready > 0 && i < known; ++i) {
      Connection& c = *conns[i];
      short got = entries[first + i].revents;
      if (got & (POLLERR | POLLNVAL)) c.dead = true;
      if (!c.dead && (got & (POLLIN | POLLHUP))) read(c, now);
      if (!c.dead && (got & POLLOUT)) write(c, now);
    }
    if (listenAt != 0 && (entries[listenAt].revents & POLLIN)) {
      for (int i = 0; i < kAcceptsPerPass; ++i) {
        sock::Socket s = sock::Accept(listener_);
        if (s == sock::kNone) {
          if (sock::OutOfDescriptors()) acceptPausedUntil = now + kAcceptPause;
          break;
        }
        if (conns.size() >= size_t(limits_.connections)) {
          size_t oldest = conns.size();
          for (size_t k = 0; k < conns.size(); ++k) {
            const Connection& c = *conns[k];
            bool yields = c.dead || !c.proven || c.phase == Phase::Closing;
            if (yields && (oldest == conns.size() || c.serial < conns[oldest]->serial)) oldest = k;
          }
          if (oldest == conns.size()) {
            sock::Send(s, kBusy, sizeof kBusy - 1);  // refused at once, never queued
            sock::Close(s);
            continue;
          }
          if (!conns[oldest]->dead) sock::Send(conns[oldest]->socket, kBusy, sizeof kBusy - 1);
          drop(oldest);
        }
        conns.push_back(std::make_unique<Connection>(s));
        Connection& c = *conns.back();
        c.serial = ++accepted;
        startRequest(c, now);
        read(c, now);  // a page's request is often there already
      }
    }
    for (auto& c : conns) {
      if (fed && !c->dead && c->phase == Phase::Streaming && c->out.empty()) {
        feed(*c, now);
        if (!c->out.empty()) write(*c, now);
      }
      expire(*c, now);
    }
    for (size_t i = 0; i < conns.size();) {
      if (conns[i]->dead)
        drop(i);
      else
        ++i;
    }
  }
  for (auto& c : conns) {
    if (c->phase == Phase::Streaming) streams_.fetch_sub(1, std::memory_order_relaxed);
    sock::Close(c->socket);
  }
}

}  // namespace livemap
