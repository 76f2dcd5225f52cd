// A scripted line server on loopback for the network tests: records what each
// client sends, sends scripted bytes (whole lines or split across segments),
// relays between clients and closes connections on request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvatest {

class LineServer {
 public:
  struct Record {
    int client;
    std::string text;  // without the line end
    std::string raw;   // as received, line end included
    std::chrono::steady_clock::time_point at;
  };

  // Lines returned are sent (each with "\r\n") to the client concerned.
  using LineHandler = std::function<std::vector<std::string>(int client, const std::string& line)>;
  using ConnectHandler = std::function<std::vector<std::string>(int client)>;
  using DisconnectHandler = std::function<void(int client)>;

  explicit LineServer(const std::string& ip = "127.0.0.1", uint16_t port = 6809);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // A loopback address of its own for each call; different processes get
  // different addresses too.
  static std::string NextAddress();

  // Binds and listens; false (with Error() saying why, also printed to stderr)
  // when the address cannot be bound. Port 0 picks a free port.
  bool Start();
  // Closes every connection and the listener; returns promptly.
  void Stop();
  const std::string& Error() const { return error_; }
  const std::string& Ip() const { return ip_; }
  uint16_t Port() const { return port_; }
  std::string Endpoint() const;  // "ip:port"

  // ---- what clients sent
  std::vector<std::string> Lines(int client = -1) const;
  std::vector<Record> Records() const;
  size_t LineCount() const;
  std::string Raw(int client) const;
  // A line (recorded at index `from` or later) starting with prefix.
  bool WaitForLine(const std::string& prefix, int timeoutMs, std::string* line = nullptr,
                   size_t from = 0);
  bool WaitForLines(size_t count, int timeoutMs);

  // ---- connections; clients are numbered 0, 1, ... in order of arrival
  bool WaitForClients(int n, int timeoutMs);
  int ClientCount() const;             // clients accepted so far
  bool IsConnected(int client) const;  // neither end has closed
  // Waits until the client has closed its end (or the server closed it).
  bool WaitForDisconnect(int client, int timeoutMs);

  // ---- sending; client -1 means every connected client
  bool Send(const std::string& bytes, int client = -1);
  bool SendLine(const std::string& line, int client = -1);
  // Each piece its own TCP segment, gapMs apart.
  bool SendSplit(const std::vector<std::string>& pieces, int gapMs, int client = -1);

  // What the client sends from now on stays unread (in the socket's buffers,
  // then in the client's): a server that stopped reading.
  void StopReading(int client);
  // The receive buffer of every connection; call before Start.
  void SetReceiveBuffer(int bytes) { receive_buffer_ = bytes; }

  // Forgets the connections that have ended (their numbers stay taken) and
  // every recorded line, so that a long run of connections keeps the
  // server's own memory flat.
  void ForgetClosed();

  // The client sees end of stream; anything it still sends is ignored.
  void CloseClient(int client);
  void CloseAll();

  // Every line from one client goes on to all the others.
  void SetRelay(bool on);
  void OnLine(LineHandler handler);
  void OnConnect(ConnectHandler handler);
  // Once per client, when either end closed the connection.
  void OnDisconnect(DisconnectHandler handler);

 private:
  struct Client;

  void Run();
  void Accept();
  void Read(const std::shared_ptr<Client>& c);
  void Lost(const std::shared_ptr<Client>& c);
  bool SendTo(const std::shared_ptr<Client>& c, const std::string& bytes);
  std::vector<std::shared_ptr<Client>> Targets(int client) const;
  // Client number `client`; null when there is none or it was forgotten.
  // The lock is held.
  std::shared_ptr<Client> Slot(int client) const;

  std::string ip_;
  uint16_t port_;
  std::string error_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  bool running_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Client>> clients_;  // from number forgotten_ on
  int forgotten_ = 0;
  std::vector<Record> records_;
  bool relay_ = false;
  int receive_buffer_ = 0;
  bool stopping_ = false;
  LineHandler on_line_;
  ConnectHandler on_connect_;
  DisconnectHandler on_disconnect_;
};

}  // namespace corvatest
