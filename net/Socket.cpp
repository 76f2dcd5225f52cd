#include "net/Socket.h"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <cxxabi.h>

#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"

CCVSocket* g_pSocket = nullptr;
SocketSender* g_pSender = nullptr;

namespace {

constexpr timeout_t kPassMilliseconds = 50;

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

// The last line sent is shown on the server's error 4; the login's password
// never is.
CTextString WithoutSecrets(const char* text) {
  CTextString line(text);
  if (std::strncmp(text, "#AP", 3) != 0) return line;
  // Fields: callsign, destination, user identifier, password, ...
  int field = 1;
  const char* start = nullptr;
  const char* end = nullptr;
  for (const char* p = text + 3; *p; ++p) {
    if (*p != ':') continue;
    ++field;
    if (field == 4) start = p + 1;
    if (field == 5) {
      end = p;
      break;
    }
  }
  if (!start) return line;
  if (!end) end = start + std::strlen(start);
  CTextString masked(text, 0, int(start - text));
  masked += "****";
  masked += end;
  return masked;
}

}  // namespace

// ------------------------------------------------------------------ reader

CCVSocket::CCVSocket(const ost::IPV4Host& host, ost::tpport_t port)
    : ost::TCPSession(host, port, 512, 0, 0) {}

CCVSocket::~CCVSocket() {
  if (running) pthread_cancel(tid);
  terminate();  // joins
}

int CCVSocket::WaitConnection(timeout_t milliseconds) {
  if (waitConnection(milliseconds) != 0) return -1;
  // The connect ran non-blocking; the threads read and write blocking.
  setCompletion(true);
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
        pending = isPending(ost::Socket::pendingInput, TIMEOUT_INF);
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
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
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
  lastLineLock_.enter();
  CTextString copy(lastLine_);
  lastLineLock_.leave();
  return copy;
}

void SocketSender::run() {
  DisableCancel();
  CPacketQueue& queue = connection_->Outgoing();
  std::ostream& stream = *connection_;
  for (;;) {
    try {
      {
        platform::Lock lock(g_csOutgoing);
        if (CPacket* packet = queue.Count() > 0 ? queue.Pop() : nullptr) {
          CTextString line(packet->text);
          line += "\r\n";
          {
            // A server that stops reading must not keep us from stopping.
            CancelWindow cancel;
            stream << line;
            stream.flush();
          }
          CTextString kept = WithoutSecrets(packet->text);
          lastLineLock_.enter();
          lastLine_ = kept;
          lastLineLock_.leave();
          delete packet;
        }
      }
      CancelWindow cancel;
      Thread::sleep(kPassMilliseconds);
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      HostShowNotice("SocketSender - Corvalink: Exception caught. Notify author.", 5);
    }
  }
}
