// The live map's HTTP server: one thread of its own (the bounded front of
// HttpFront.h), bound to 127.0.0.1. It serves the page's folder, the latest
// snapshot and a stream of server-sent events, and queues the page's actions
// for the host thread. Nothing here waits for the frame, and the frame never
// waits for it: a published snapshot is a shared pointer swapped under a lock
// held only for the swap, and the frame takes actions only when it gets the
// queue's lock at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/HttpFront.h"
#include "map/Snapshot.h"

namespace livemap {

struct Action {
  enum class Kind { Send, Tune, FilePlan };
  Kind kind;
  std::string text;  // the line to send, or the controller's callsign
};

class CMapServer {
 public:
  static constexpr size_t kMaxActions = 64;   // waiting for the host thread
  static constexpr int kMaxStreams = 8;       // event streams at once
  static constexpr int kMaxConnections = 32;  // the rest are refused at once
  static constexpr size_t kMaxBody = 4096;

  // pageFolder: the folder whose files the page is made of.
  explicit CMapServer(std::string pageFolder);
  ~CMapServer();
  CMapServer(const CMapServer&) = delete;
  CMapServer& operator=(const CMapServer&) = delete;

  // Binds 127.0.0.1:port and starts serving with a new token; false (and
  // why) when the port cannot be had.
  bool Start(int port, std::string* why);
  // Ends every stream and request and joins the thread at once, whatever
  // the clients do.
  void Stop();
  bool Running() const { return front_ && front_->Running(); }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  // "http://127.0.0.1:PORT/TOKEN/"
  std::string Address() const;

  // Host thread: the snapshot the page sees from now on.
  void Publish(std::shared_ptr<const MapSnapshot> snapshot);
  // A page is subscribed (an event stream is open), or someone asked for
  // the state while the host took no snapshots: only then does it take them.
  bool Watched() const { return (front_ && front_->Streams() > 0) || wanted_.load(); }
  // Host thread: someone waits for a fresh snapshot (once per ask).
  bool TakeWanted() { return wanted_.exchange(false); }
  // Host thread: snapshots stop until someone watches. The published one
  // grows old: a page that opens is not shown it but waits for the next,
  // and a read of the state asks for one.
  void Unwatched();
  // Host thread: moves the waiting actions into out; false, and nothing
  // taken, when there are none or a request holds the queue just now.
  bool TakeActions(std::vector<Action>& out);

 private:
  struct Published {
    std::shared_ptr<const MapSnapshot> snapshot;
    uint64_t serial = 0;
  };

  // The token in the path, checked as soon as the request line is in.
  bool TokenInPath(const HttpRequest& req) const;
  // The Host header, and for anything but reading the token's header too.
  bool Admitted(const HttpRequest& req) const;
  static std::string Rest(const HttpRequest& req);
  void Handle(const HttpRequest& req, HttpResponse& res);
  void ServeFile(const std::string& name, HttpResponse& res);
  void QueueAction(const HttpRequest& req, HttpResponse& res, Action::Kind kind);
  // The event stream's next event after cursor, if there is one.
  void Feed(uint64_t& cursor, std::string& out);
  Published Latest();
  // The snapshot's JSON, made once per serial whoever asks.
  std::shared_ptr<const std::string> JsonOf(const Published& p);

  std::string pageFolder_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<CHttpFront> front_;

  std::mutex snapshotLock_;  // held for a pointer copy
  Published latest_;
  bool stale_ = false;  // the host takes no snapshots: latest_ is old
  std::atomic<bool> wanted_{false};

  // The server's thread only.
  uint64_t jsonSerial_ = 0;
  std::shared_ptr<const std::string> json_;

  std::mutex actionsLock_;
  std::vector<Action> actions_;
  std::atomic<bool> actionsWaiting_{false};
};

}  // namespace livemap
