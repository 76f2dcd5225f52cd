// The server connection and its two threads: the reader (the connection
// itself) cuts the stream into lines for the incoming queue; the sender
// writes the outgoing queue.
#pragma once

#include <commoncpp/commoncpp.h>
#include <commoncpp/socket.h>
#include <commoncpp/tcp.h>
#include <commoncpp/thread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/LineCutter.h"
#include "net/Packet.h"
#include "platform/Sockets.h"
#include "platform/WakeUp.h"
#include "text/CTextString.h"

// A request to stop a socket thread and the wake-up of its waits: the
// threads are stopped by asking, never cancelled mid-pass.
class StopSignal {
 public:
  void Raise();
  bool Raised();
  // Waits up to the time; true when raised.
  bool Wait(long milliseconds);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool raised_ = false;
};

// A wake-up kept until taken: a wake before the wait is not lost.
class WakeSignal {
 public:
  void Wake();
  // Waits without time-out until woken, and takes the wake-up.
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

class CCVSocket : public ost::TCPSession {
 public:
  CCVSocket(const ost::IPV4Host& host, ost::tpport_t port);
  // Stops the reader first, also while it waits for input.
  ~CCVSocket() override;

  // 0 once connected, -1 when the connection failed or timed out.
  int WaitConnection(timeout_t milliseconds);
  void StartReader() { start(); }

  // Hands a finished packet to the sender; the queue owns it from now on.
  // Inside a SenderWakeBatch of this thread the sender is woken when the
  // batch ends.
  void SendPacket(CPacket* packet);
  // Writes all the bytes (the sender's thread); false when the write
  // failed or made no progress within the write wait.
  bool Write(const std::string& bytes);

  CPacketQueue& Outgoing() { return outgoing_; }
  // The sender sleeps until a packet is queued or it is asked to stop.
  void WakeSender() { senderWake_.Wake(); }
  void WaitForPackets() { senderWake_.Wait(); }
  CPacketQueue& Incoming() { return incoming_; }
  // Host thread, each frame before the lines are handled: while the reader
  // rests, reads what waits in the socket without waiting and queues its
  // lines, so that a trickle of lines costs no wake-up of the reader per
  // segment and no line waits longer than it would for the reader. True
  // when it read bytes and the reader rests on.
  bool TakeWaitingInput();
  // The reader rests: the host's frames read the socket.
  bool Resting();
  // The server closed the stream or the socket failed.
  bool Lost() const { return lost_.load(std::memory_order_acquire); }
  void MarkLost() { lost_.store(true, std::memory_order_release); }
  // The socket itself, for socket options.
  platform::SocketHandle Handle() const { return so; }
  // The local address of the connection as four numbers in network order.
  ost::IPV4Host LocalAddress() const { return getIPV4Local(); }

 protected:
  void run() override;
  // After run() the library's own exit would "join" the thread from itself
  // and mark it ended, so the destructor's join would skip it and the
  // thread's stack would never be freed: the thread just returns, and the
  // destructor joins it.
  void exit() override {}

 private:
  // Queues the packets from the front as far as the incoming queue has
  // room; true when all were queued.
  bool QueueLines(std::deque<std::unique_ptr<CPacket>>& packets);
  // Waits until the host thread has taken lines off a full
  // incoming queue.
  void WaitForRoom();
  // Leaves the reading to the host's frames for a while (see run).
  void Rest();
  // Ends a wait of the reader on wake_.
  void WakeReader() { wake_.Signal(); }
  // The cut lines become packets, in order.
  void MakePackets();

  CPacketQueue outgoing_;
  CPacketQueue incoming_;
  // Ends the reader's waits: written by the incoming queue once it has
  // room, by the host handing the reading back, and on stopping.
  platform::WakeUp wake_;
  // The stream's state belongs to the reader, and to the host thread while
  // the reader rests (resting_, under streamLock_).
  std::mutex streamLock_;
  bool resting_ = false;
  uint64_t hostReads_ = 0;  // the host's reads while the reader rests
  CLineCutter cutter_;
  std::vector<std::string> lines_;  // cut, not yet made packets
  // Made once, queued as the queue takes them.
  std::deque<std::unique_ptr<CPacket>> packets_;
  bool ended_ = false;  // the server closed the stream or the socket failed
  char chunk_[16384];   // read at once, by whoever reads the stream
  std::atomic<bool> lost_{false};
  StopSignal stop_;
  WakeSignal senderWake_;
};

// While one lives on a thread, the packets that thread queues wake the
// sender once, when the outermost batch ends (the current connection's, if
// any is left): a dispatch pass whose handlers answer many lines costs one
// wake-up and one write, not one of each per line.
class SenderWakeBatch {
 public:
  SenderWakeBatch();
  ~SenderWakeBatch();
  SenderWakeBatch(const SenderWakeBatch&) = delete;
  SenderWakeBatch& operator=(const SenderWakeBatch&) = delete;
};

class SocketSender : public ost::Thread {
 public:
  explicit SocketSender(CCVSocket* connection);
  ~SocketSender() override;
  void Start() { start(); }
  // The text of the last line written.
  CTextString LastLine();

 protected:
  void run() override;
  void exit() override {}  // as CCVSocket's

 private:
  CCVSocket* connection_;
  std::string lastLine_;  // the login's password shown as "****"
  std::mutex lastLineLock_;
  StopSignal stop_;
};

// The current connection and sender; null while disconnected. Set and
// cleared on the host thread only.
extern CCVSocket* g_pSocket;
extern SocketSender* g_pSender;
