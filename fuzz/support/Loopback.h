// Loopback ends for the harnesses that need a network server: a listener on
// an address of its own, a sink that swallows what the plug-in sends, and a
// feed that hands chosen bytes, segment by segment, to a connection's line
// cutter.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class CCVSocket;

namespace fuzz {

class Listener {
 public:
  Listener();  // listens on 127.x.y.z:<free port>, aborts when it cannot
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

// A CCVSocket whose reader thread never starts: the harness reads with
// ReadLine on its own thread while a writer thread sends the bytes.
class Feed {
 public:
  Feed();
  ~Feed();
  // Sends each segment on its own and waits until the socket's reader side
  // has taken every byte of it before the next one goes, so the cutter sees
  // the segments' borders. Then the received lines, as the reader makes
  // them, up to and without the end mark appended to the stream.
  std::vector<std::string> Lines(const std::vector<std::string>& segments);

 private:
  Listener listener_;
  CCVSocket* socket_ = nullptr;
  int server_ = -1;
  unsigned serial_ = 0;
};

}  // namespace fuzz
