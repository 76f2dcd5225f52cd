#include "map/MapServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "map/MapAccess.h"

namespace livemap {

namespace {

constexpr size_t kMaxPageFile = 16 * 1024 * 1024;
constexpr size_t kMaxBody = 4096;
// A stream whose page has gone is noticed at its next write: at the latest
// with this comment line, so that reloads do not use up the streams.
constexpr auto kHeartbeat = std::chrono::seconds(5);
constexpr const char* kTokenHeader = "X-CorvaLink-Token";

// No script, style, picture or connection from anywhere but the page itself;
// never framed, never a form to somewhere else.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void Refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
}

// A regular file only, read without waiting (a FIFO put in the folder would
// hold the request for good).
bool ReadRegularFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxPageFile;
  if (ok) {
    out.resize(size_t(st.st_size));
    size_t have = 0;
    while (have < out.size()) {
      ssize_t n = read(fd, &out[have], out.size() - have);
      if (n <= 0) break;
      have += size_t(n);
    }
    out.resize(have);
  }
  close(fd);
  return ok;
}

// The line as the command line would hold it: up to its first line break.
std::string OneLine(const std::string& body) { return body.substr(0, body.find_first_of("\r\n")); }

}  // namespace

CMapServer::CMapServer(std::string pageFolder) : pageFolder_(std::move(pageFolder)) {}

CMapServer::~CMapServer() { Stop(); }

std::string CMapServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}

bool CMapServer::Start(int port, std::string* why) {
  if (Running()) return true;
  token_ = NewToken();
  port_ = port;
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    stopping_ = false;
  }
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& s = *server_;
  // Each stream holds a thread of the pool: room for all of them and more.
  s.new_task_queue = [] { return new httplib::ThreadPool(kMaxStreams + 4); };
  s.set_payload_max_length(kMaxBody);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  s.set_keep_alive_timeout(2);
  s.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"},
                         {"Cache-Control", "no-store"}});
  // Not the library's default, which adds SO_REUSEPORT: a second flyhost
  // would share the port instead of hearing that it is taken.
  s.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Every request passes the checks before its route (and before its body
  // is read).
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled
                              : httplib::Server::HandlerResponse::Handled;
  });
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Get(req, res); });
  s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Post(req, res); });
  if (!s.bind_to_port("127.0.0.1", port)) {
    if (why) *why = "port " + std::to_string(port) + " is in use or cannot be bound";
    server_.reset();
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The server's stop() does nothing before its loop has begun: wait for the
  // loop, which begins at once, so that an early Stop cannot miss it.
  for (int i = 0; i < 2000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  return true;
}

void CMapServer::Stop() {
  if (!Running()) return;
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    stopping_ = true;
  }
  published_.notify_all();
  server_->stop();
  thread_.join();
  server_.reset();
}

void CMapServer::Publish(std::shared_ptr<const MapSnapshot> snapshot) {
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    latest_.snapshot.swap(snapshot);
    ++latest_.serial;
  }
  published_.notify_all();
  // The old snapshot goes here, outside the lock.
}

bool CMapServer::TakeActions(std::vector<Action>& out) {
  if (!actionsWaiting_.load(std::memory_order_acquire)) return false;
  std::unique_lock<std::mutex> lock(actionsLock_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  out.swap(actions_);
  actions_.clear();
  actionsWaiting_.store(false, std::memory_order_release);
  return !out.empty();
}

CMapServer::Published CMapServer::Latest() {
  std::lock_guard<std::mutex> lock(snapshotLock_);
  return latest_;
}

std::shared_ptr<const std::string> CMapServer::JsonOf(const Published& p) {
  std::lock_guard<std::mutex> lock(jsonLock_);
  if (!json_ || jsonSerial_ != p.serial) {
    json_ = std::make_shared<const std::string>(p.snapshot ? SnapshotJson(*p.snapshot, p.serial)
                                                           : std::string("{\"serial\":0}"));
    jsonSerial_ = p.serial;
  }
  return json_;
}

bool CMapServer::Admitted(const httplib::Request& req, httplib::Response& res) const {
  // Another name for this computer (DNS rebinding) or another port: refused.
  // "/TOKEN/rest": the token opens every path of the map.
  const std::string& path = req.path;
  const size_t end = path.find('/', 1);
  bool admitted = IsOwnHost(req.get_header_value("Host"), port_) && !path.empty() &&
                  path[0] == '/' && end != std::string::npos &&
                  SameSecret(path.substr(1, end - 1), token_);
  // A page of another origin cannot send this header without asking first,
  // and nobody answers its asking.
  if (admitted && req.method != "GET" && req.method != "HEAD")
    admitted = SameSecret(req.get_header_value(kTokenHeader), token_);
  if (!admitted) Refuse(res, 403, "Forbidden");
  return admitted;
}

// The path after "/TOKEN/" (Admitted has checked that it is there).
std::string CMapServer::Rest(const httplib::Request& req) {
  return req.path.substr(req.path.find('/', 1) + 1);
}

void CMapServer::Get(const httplib::Request& req, httplib::Response& res) {
  const std::string rest = Rest(req);
  if (rest == "state") return ServeState(res);
  if (rest == "events") return ServeEvents(res);
  ServeFile(rest.empty() ? "index.html" : rest, res);
}

void CMapServer::Post(const httplib::Request& req, httplib::Response& res) {
  const std::string rest = Rest(req);
  if (rest == "send") return QueueAction(req, res, Action::Kind::Send);
  if (rest == "tune") return QueueAction(req, res, Action::Kind::Tune);
  if (rest == "plan") return QueueAction(req, res, Action::Kind::FilePlan);
  Refuse(res, 404, "Not found");
}

void CMapServer::ServeFile(const std::string& name, httplib::Response& res) {
  std::string body;
  if (!IsPageFileName(name) || !ReadRegularFile(pageFolder_ + "/" + name, body))
    return Refuse(res, 404, "Not found");
  res.set_content(std::move(body), ContentType(name));
}

void CMapServer::ServeState(httplib::Response& res) {
  res.set_content(*JsonOf(Latest()), "application/json");
}

void CMapServer::ServeEvents(httplib::Response& res) {
  if (++streams_ > kMaxStreams) {
    --streams_;
    return Refuse(res, 503, "Too many event streams");
  }
  auto sent = std::make_shared<uint64_t>(0);
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, sent](size_t, httplib::DataSink& sink) {
        Published p;
        {
          std::unique_lock<std::mutex> lock(snapshotLock_);
          published_.wait_for(lock, kHeartbeat,
                              [&] { return stopping_ || latest_.serial != *sent; });
          if (stopping_) return false;
          p = latest_;
        }
        if (p.serial == *sent) {
          static const char kKeepAlive[] = ": keep-alive\n\n";
          return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
        }
        *sent = p.serial;
        std::shared_ptr<const std::string> json = JsonOf(p);
        std::string event = "data: ";
        event += *json;
        event += "\n\n";
        return sink.write(event.data(), event.size());
      },
      [this](bool) { --streams_; });
}

void CMapServer::QueueAction(const httplib::Request& req, httplib::Response& res,
                             Action::Kind kind) {
  Action action{kind, OneLine(req.body)};
  if (kind != Action::Kind::FilePlan && action.text.empty())
    return Refuse(res, 400, "Nothing to do");
  {
    std::lock_guard<std::mutex> lock(actionsLock_);
    if (actions_.size() >= kMaxActions) return Refuse(res, 503, "Too many actions waiting");
    actions_.push_back(std::move(action));
    actionsWaiting_.store(true, std::memory_order_release);
  }
  res.status = 202;
  res.set_content("queued\n", "text/plain; charset=utf-8");
}

}  // namespace livemap
