#include "net/Socket.h"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ThreadCancel.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"

CCVSocket* g_pSocket = nullptr;
SocketSender* g_pSender = nullptr;

namespace {

constexpr timeout_t kPassMilliseconds = 50;
constexpr int kWriteWaitSeconds = 5;

// The socket threads run with cancellation off and allow it only while they
// wait for the network or sleep, where they hold no lock of ours. So
// destroying their objects stops them promptly without ever leaving a lock
// held or a queue half changed.
class CancelWindow {
 public:
  CancelWindow() { pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old_); }
  ~CancelWindow() { pthread_setcancelstate(old_, nullptr); }

 private:
  int old_ = PTHREAD_CANCEL_DISABLE;
};

void DisableCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr); }

}  // namespace

// ------------------------------------------------------------------ reader

CCVSocket::CCVSocket(const ost::IPV4Host& host, ost::tpport_t port)
    : ost::TCPSession(host, port, 512, 0, 0) {}

CCVSocket::~CCVSocket() {
  if (running) pthread_cancel(tid);
  terminate();  // joins
  // Whatever still waits in the stream's buffer is dropped: the library
  // would otherwise send it on close and wait for a server that may never
  // read again.
  if (so != INVALID_SOCKET) ::shutdown(so, SHUT_RDWR);
}

int CCVSocket::WaitConnection(timeout_t milliseconds) {
  if (waitConnection(milliseconds) != 0) return -1;
  // The connect ran non-blocking; the threads read and write blocking, but
  // a write waits at most kWriteWait for a server that stopped reading.
  setCompletion(true);
  timeval wait{kWriteWaitSeconds, 0};
  setsockopt(so, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  return 0;
}

void CCVSocket::SendPacket(CPacket* packet) {
  if (!packet) return;
  platform::Lock lock(g_csOutgoing);
  outgoing_.Push(packet);
}

int CCVSocket::ReadLine(char* buffer, int capacity) {
  int remaining = capacity;
  bool found = false;
  char* write = buffer;
  while (remaining > 0 && !found) {
    ssize_t peeked;
    {
      CancelWindow cancel;
      peeked = ::recv(so, write, size_t(remaining), MSG_PEEK);
    }
    if (peeked == 0 || (peeked < 0 && errno != EINTR && errno != EAGAIN)) {
      lost_.store(true, std::memory_order_release);
      break;
    }
    if (peeked < 0) break;
    ssize_t take = peeked;
    for (ssize_t i = 0; i < peeked; ++i) {
      if (write[i] == '\r' && i + 1 < peeked && write[i + 1] == '\n') {
        take = i + 2;
        found = true;
        break;
      }
      if (write[i] == '\n') {
        take = i + 1;
        found = true;
        break;
      }
    }
    ssize_t received;
    {
      CancelWindow cancel;
      received = ::recv(so, write, size_t(take), 0);
    }
    if (received <= 0) {
      if (received == 0 || (errno != EINTR && errno != EAGAIN))
        lost_.store(true, std::memory_order_release);
      break;
    }
    write += received;
    remaining -= int(received);
  }
  *write = 0;
  return capacity - remaining;
}

void CCVSocket::run() {
  DisableCancel();
  char line[1024];
  std::memset(line, 0, sizeof line);
  for (;;) {
    try {
      bool pending;
      {
        CancelWindow cancel;
        // The socket's own wait: the stream buffer belongs to the sender.
        pending = ost::Socket::isPending(ost::Socket::pendingInput, TIMEOUT_INF);
      }
      if (!pending) continue;
      if (ReadLine(line, 1023) > 0) {
        if (char* end = std::strstr(line, "\r\n")) *end = 0;
        CPacket* packet = CPacket::FromLine(line);
        {
          platform::Lock lock(g_csIncoming);
          incoming_.Push(packet);
        }
        std::memset(line, 0, sizeof line);
      }
      // A closed or broken stream ends the reading; the host thread sees
      // the loss at its next frame and disconnects, which stops us here.
      if (Lost()) {
        for (;;) {
          CancelWindow cancel;
          Thread::sleep(1000);
        }
      }
      CancelWindow cancel;
      Thread::sleep(kPassMilliseconds);
    } catch (...) {
      if (platform::UnwindingForCancel()) throw;
      ShowMessage("CCVSocket - Corvalink: Exception caught. Notify author.");
    }
  }
}

// ------------------------------------------------------------------ sender

SocketSender::SocketSender(CCVSocket* connection) : ost::Thread(0, 0), connection_(connection) {}

SocketSender::~SocketSender() {
  if (running) pthread_cancel(tid);
  terminate();
}

CTextString SocketSender::LastLine() {
  std::lock_guard<std::mutex> lock(lastLineLock_);
  return CTextString(lastLine_.c_str());
}

void SocketSender::run() {
  DisableCancel();
  CPacketQueue& queue = connection_->Outgoing();
  std::ostream& stream = *connection_;
  for (;;) {
    try {
      {
        platform::Lock lock(g_csOutgoing);
        std::unique_ptr<CPacket> packet(queue.Count() > 0 ? queue.Pop() : nullptr);
        // Once the connection is lost, lines are dropped until the host
        // thread disconnects.
        if (packet && !connection_->Lost()) {
          CTextString line(packet->text);
          line += "\r\n";
          {
            // A server that stops reading must not keep us from stopping.
            CancelWindow cancel;
            stream << line;
            stream.flush();
          }
          if (stream.fail()) connection_->MarkLost();  // the write failed or timed out
          std::string shown = packet->ShownText();
          std::lock_guard<std::mutex> lock(lastLineLock_);
          lastLine_ = std::move(shown);
        }
      }
      CancelWindow cancel;
      Thread::sleep(kPassMilliseconds);
    } catch (...) {
      if (platform::UnwindingForCancel()) throw;
      HostShowNotice("SocketSender - Corvalink: Exception caught. Notify author.", 5);
    }
  }
}
