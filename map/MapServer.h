// The live map's HTTP server: its own thread (and a small pool for the
// requests), bound to 127.0.0.1. It serves the page's folder, the latest
// snapshot and a stream of server-sent events, and queues the page's actions
// for the host thread. Nothing here waits for the frame, and the frame never
// waits for it: a published snapshot is a shared pointer swapped under a lock
// held only for the swap, and the frame takes actions only when it gets the
// queue's lock at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/Snapshot.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace livemap {

struct Action {
  enum class Kind { Send, Tune, FilePlan };
  Kind kind;
  std::string text;  // the line to send, or the controller's callsign
};

class CMapServer {
 public:
  static constexpr size_t kMaxActions = 64;  // waiting for the host thread
  static constexpr int kMaxStreams = 8;      // event streams at once

  // pageFolder: the folder whose files the page is made of.
  explicit CMapServer(std::string pageFolder);
  ~CMapServer();
  CMapServer(const CMapServer&) = delete;
  CMapServer& operator=(const CMapServer&) = delete;

  // Binds 127.0.0.1:port and starts serving with a new token; false (and
  // why) when the port cannot be had.
  bool Start(int port, std::string* why);
  // Ends every stream and request and joins the threads; promptly.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  // "http://127.0.0.1:PORT/TOKEN/"
  std::string Address() const;

  // Host thread: the snapshot the page sees from now on.
  void Publish(std::shared_ptr<const MapSnapshot> snapshot);
  // Host thread: moves the waiting actions into out; false, and nothing
  // taken, when there are none or a request holds the queue just now.
  bool TakeActions(std::vector<Action>& out);

 private:
  struct Published {
    std::shared_ptr<const MapSnapshot> snapshot;
    uint64_t serial = 0;
  };

  // The Host header and the token (in the path; for anything but reading
  // also in a header); a refused request is answered 403 here.
  bool Admitted(const httplib::Request& req, httplib::Response& res) const;
  static std::string Rest(const httplib::Request& req);
  void Get(const httplib::Request& req, httplib::Response& res);
  void Post(const httplib::Request& req, httplib::Response& res);
  void ServeFile(const std::string& name, httplib::Response& res);
  void ServeState(httplib::Response& res);
  void ServeEvents(httplib::Response& res);
  void QueueAction(const httplib::Request& req, httplib::Response& res, Action::Kind kind);
  Published Latest();
  // The snapshot's JSON, made once per serial whoever asks.
  std::shared_ptr<const std::string> JsonOf(const Published& p);

  std::string pageFolder_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<int> streams_{0};

  std::mutex snapshotLock_;  // held for a pointer copy, and by waiting streams
  std::condition_variable published_;
  Published latest_;
  bool stopping_ = false;

  std::mutex jsonLock_;  // server threads only
  uint64_t jsonSerial_ = 0;
  std::shared_ptr<const std::string> json_;

  std::mutex actionsLock_;
  std::vector<Action> actions_;
  std::atomic<bool> actionsWaiting_{false};
};

}  // namespace livemap
