#include "map/MapServer.h"

#include <chrono>
#include <utility>

#include "map/MapAccess.h"
#include "platform/RegularFile.h"

namespace livemap {

namespace {

constexpr size_t kMaxPageFile = 16 * 1024 * 1024;
constexpr const char* kTokenHeader = "X-CorvaLink-Token";

// No script, style, picture or connection from anywhere but the page itself;
// never framed, never a form to somewhere else.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void Refuse(HttpResponse& res, int status, const char* why) {
  res.status = status;
  res.body = std::string(why) + "\n";
  res.contentType = "text/plain; charset=utf-8";
}

// A regular file only, read without waiting (a FIFO put in the folder would
// hold the request for good) and never through a link.
bool ReadRegularFile(const std::string& path, std::string& out) {
  std::string why;
  return platform::ReadRegularFile(path, &out, &why, kMaxPageFile, true) ==
         platform::FileRead::kRead;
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
  FrontLimits limits;
  limits.connections = kMaxConnections;
  limits.body = kMaxBody;
  std::string fixed = std::string("Content-Security-Policy: ") + kContentSecurityPolicy +
                      "\r\n"
                      "X-Content-Type-Options: nosniff\r\n"
                      "Referrer-Policy: no-referrer\r\n"
                      "X-Frame-Options: DENY\r\n"
                      "Cache-Control: no-store\r\n";
  CHttpFront::Handlers handlers;
  handlers.line = [this](const HttpRequest& req) { return TokenInPath(req); };
  handlers.request = [this](const HttpRequest& req, HttpResponse& res) { Handle(req, res); };
  handlers.feed = [this](uint64_t& cursor, std::string& out) { Feed(cursor, out); };
  front_ = std::make_unique<CHttpFront>(limits, std::move(fixed), std::move(handlers));
  if (!front_->Start(port, why)) {
    front_.reset();
    return false;
  }
  return true;
}

void CMapServer::Stop() {
  if (!Running()) return;
  front_->Stop();
  front_.reset();
}

void CMapServer::Publish(std::shared_ptr<const MapSnapshot> snapshot) {
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    latest_.snapshot.swap(snapshot);
    ++latest_.serial;
    stale_ = false;
  }
  if (front_) front_->Wake();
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

void CMapServer::Unwatched() {
  std::lock_guard<std::mutex> lock(snapshotLock_);
  stale_ = true;
}

std::shared_ptr<const std::string> CMapServer::JsonOf(const Published& p) {
  if (!json_ || jsonSerial_ != p.serial) {
    json_ = std::make_shared<const std::string>(p.snapshot ? SnapshotJson(*p.snapshot, p.serial)
                                                           : std::string("{\"serial\":0}"));
    jsonSerial_ = p.serial;
  }
  return json_;
}

bool CMapServer::TokenInPath(const HttpRequest& req) const {
  // "/TOKEN/rest": the token opens every path of the map.
  const std::string& path = req.path;
  const size_t end = path.find('/', 1);
  return !path.empty() && path[0] == '/' && end != std::string::npos &&
         SameSecret(path.substr(1, end - 1), token_);
}

bool CMapServer::Admitted(const HttpRequest& req) const {
  // Another name for this computer (DNS rebinding) or another port: refused.
  if (!IsOwnHost(req.Header("Host"), port_)) return false;
  // A page of another origin cannot send this header without asking first,
  // and nobody answers its asking.
  if (req.method != "GET" && req.method != "HEAD")
    return SameSecret(req.Header(kTokenHeader), token_);
  return true;
}

// The path after "/TOKEN/" (TokenInPath has checked that it is there).
std::string CMapServer::Rest(const HttpRequest& req) {
  return req.path.substr(req.path.find('/', 1) + 1);
}

void CMapServer::Handle(const HttpRequest& req, HttpResponse& res) {
  if (!Admitted(req)) return Refuse(res, 403, "Forbidden");
  const std::string rest = Rest(req);
  if (req.method == "GET" || req.method == "HEAD") {
    if (rest == "state") {
      {
        std::lock_guard<std::mutex> lock(snapshotLock_);
        if (stale_) wanted_ = true;  // for the next read
      }
      res.body = *JsonOf(Latest());
      res.contentType = "application/json";
      return;
    }
    if (rest == "events") {
      if (front_->Streams() >= kMaxStreams) return Refuse(res, 503, "Too many event streams");
      res.stream = true;
      res.contentType = "text/event-stream";
      return;
    }
    return ServeFile(rest.empty() ? "index.html" : rest, res);
  }
  if (req.method != "POST") return Refuse(res, 405, "Method not allowed");
  if (rest == "send") return QueueAction(req, res, Action::Kind::Send);
  if (rest == "tune") return QueueAction(req, res, Action::Kind::Tune);
  if (rest == "plan") return QueueAction(req, res, Action::Kind::FilePlan);
  Refuse(res, 404, "Not found");
}

void CMapServer::ServeFile(const std::string& name, HttpResponse& res) {
  std::string body;
  if (!IsPageFileName(name) || !ReadRegularFile(pageFolder_ + "/" + name, body))
    return Refuse(res, 404, "Not found");
  res.body = std::move(body);
  res.contentType = ContentType(name);
}

void CMapServer::Feed(uint64_t& cursor, std::string& out) {
  Published p;
  {
    std::lock_guard<std::mutex> lock(snapshotLock_);
    // A page that opens while the host takes no snapshots is not shown the
    // old one: it gets the one the host takes for it in the next frame.
    if (cursor == 0 && stale_) {
      cursor = latest_.serial;
      wanted_ = true;
    }
    p = latest_;
  }
  if (p.serial == cursor) return;
  cursor = p.serial;
  std::shared_ptr<const std::string> json = JsonOf(p);
  out += "data: ";
  out += *json;
  out += "\n\n";
}

void CMapServer::QueueAction(const HttpRequest& req, HttpResponse& res, Action::Kind kind) {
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
  res.body = "queued\n";
  res.contentType = "text/plain; charset=utf-8";
}

}  // namespace livemap
