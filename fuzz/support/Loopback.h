// Loopback ends for the harnesses that need a network server: a listener on
// an address of its own and a sink that swallows what the plug-in sends.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace fuzz {

class Listener {
 public:
  // This process's own loopback address, short enough that "ip:port" fits
  // the connect window's server field.
  static std::string OwnAddress();
  Listener();  // listens on OwnAddress():<free port>, aborts when it cannot
  ~Listener();
  std::string Endpoint() const;
  // The server end of the next connection; -1 after timeoutMs.
  int Accept(int timeoutMs);

 private:
  int fd_ = -1;
  std::string ip_;
  int port_ = 0;
};

// Reads and drops whatever arrives on fd, on a thread of its own.
class Sink {
 public:
  explicit Sink(int fd);
  ~Sink();

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The plug-in connected, through its connect window, to a listener whose
// sink swallows what it sends.
class ServerSession {
 public:
  // Connects now (anew when a connection object exists); aborts when it
  // cannot.
  void Connect();

 private:
  Listener server_;
  std::unique_ptr<Sink> sink_;
};

}  // namespace fuzz
