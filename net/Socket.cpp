#include "net/Socket.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/LineCutter.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"

CCVSocket* g_pSocket = nullptr;
SocketSender* g_pSender = nullptr;

namespace {

constexpr timeout_t kPassMilliseconds = 50;
// A rest without a frame's read ends after this: lines still come in while
// no frames run. While the frames read, the reader looks only this seldom.
constexpr int kRestMilliseconds = 100;
constexpr int kRestWhileFramesReadMilliseconds = 500;
// The reader rests after a read of fewer bytes than this: a trickle, not a
// burst, which the reader reads on at once.
constexpr size_t kTrickleBytes = 4096;
constexpr int kWriteWaitSeconds = 5;

// This thread's open SenderWakeBatch objects, and whether a packet queued
// meanwhile still owes the sender its wake-up.
thread_local int t_wakeBatches = 0;
thread_local bool t_wakeOwed = false;

}  // namespace

// ------------------------------------------------------------------ reader

CCVSocket::CCVSocket(const ost::IPV4Host& host, ost::tpport_t port)
    : ost::TCPSession(host, port, 512, 0, 0) {}

// The reader is asked to stop and woken, never cancelled: a thread torn
// down mid-pass would lose its locals. Shutting the socket down ends a
// waiting receive at once. Whatever still waits in the stream's buffer is
// dropped: the library would otherwise send it on close and wait for a
// server that may never read again.
CCVSocket::~CCVSocket() {
  stop_.Raise();
  WakeReader();  // ends a rest or a wait for room in the incoming queue
  if (so != INVALID_SOCKET) platform::ShutdownBoth(so);
  terminate();  // joins
  {
    platform::Lock lock(g_csIncoming);
    incoming_.WakeWhenRoom(nullptr);
  }
}

void StopSignal::Raise() {
  std::lock_guard<std::mutex> lock(mutex_);
  raised_ = true;
  wake_.notify_all();
}

bool StopSignal::Wait(long milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return raised_; });
}

bool StopSignal::Raised() {
  std::lock_guard<std::mutex> lock(mutex_);
  return raised_;
}

void WakeSignal::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  wake_.notify_one();
}

void WakeSignal::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [&] { return woken_; });
  woken_ = false;
}

int CCVSocket::WaitConnection(timeout_t milliseconds) {
  if (waitConnection(milliseconds) != 0) return -1;
  // The connect ran non-blocking; the reader reads blocking. The sender's
  // writes never block (see Write).
  setCompletion(true);
  platform::PrepareStream(so);
  return 0;
}

void CCVSocket::SendPacket(CPacket* packet) {
  if (!packet) return;
  bool queued;
  {
    platform::Lock lock(g_csOutgoing);
    queued = outgoing_.Push(packet);
  }
  // A full queue means the server has not read for long: the connection
  // counts as lost (the packet is dropped), and the host thread disconnects.
  if (!queued) MarkLost();
  if (t_wakeBatches > 0)
    t_wakeOwed = true;
  else
    WakeSender();
}

SenderWakeBatch::SenderWakeBatch() { ++t_wakeBatches; }

SenderWakeBatch::~SenderWakeBatch() {
  if (--t_wakeBatches > 0 || !t_wakeOwed) return;
  t_wakeOwed = false;
  // A connection that went meanwhile had its sender woken to stop.
  if (g_pSocket) g_pSocket->WakeSender();
}

// A server that stops reading holds this at most the write wait after the
// last byte it took, not once per partial send; a disconnect ends it at once
// (the sender shuts the writing side down, which makes the socket writable
// and the next send fail).
bool CCVSocket::Write(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    long n = platform::SendSome(so, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n == 0 && platform::WaitWritable(so, kWriteWaitSeconds * 1000) > 0) continue;
    return false;  // failed, or no room within the write wait
  }
  return true;
}

bool CCVSocket::QueueLines(std::deque<std::unique_ptr<CPacket>>& packets) {
  platform::Lock lock(g_csIncoming);
  while (!packets.empty() && !incoming_.Full()) {
    incoming_.Push(packets.front().release());
    packets.pop_front();
  }
  return packets.empty();
}

// Until the host thread has taken lines off a full incoming queue, or the
// reader is asked to stop (the destructor signals the wake-up too).
void CCVSocket::WaitForRoom() {
  bool woken;
  {
    platform::Lock lock(g_csIncoming);
    if (!incoming_.Full()) return;
    woken = wake_.Made();
    if (woken) incoming_.WakeWhenRoom(&wake_);
  }
  if (!woken) {  // no wake-up to be woken by: look again a little later
    stop_.Wait(kPassMilliseconds);
    return;
  }
  wake_.Wait(-1);
}

void CCVSocket::MakePackets() {
  for (const std::string& line : lines_) packets_.emplace_back(CPacket::FromLine(line.c_str()));
  lines_.clear();
}

// The socket is watched only for its end or a failure meanwhile (data
// arriving does not wake a poll for POLLRDHUP alone), so the loss is told
// as soon as without a rest. The rest goes on while the host's frames read;
// without them the reader reads again after a rest period.
void CCVSocket::Rest() {
  std::unique_lock<std::mutex> hold(streamLock_);
  resting_ = true;
  for (int wait = kRestMilliseconds;; wait = kRestWhileFramesReadMilliseconds) {
    const uint64_t reads = hostReads_;
    hold.unlock();
    const int ready = wake_.WaitOrStreamEnd(so, wait);
    hold.lock();
    if (ready != 0 || hostReads_ == reads || stop_.Raised()) break;
  }
  resting_ = false;
}

bool CCVSocket::Resting() {
  std::lock_guard<std::mutex> hold(streamLock_);
  return resting_;
}

// Never waits: a reader taking the reading back holds the lock only to
// say so, and then this frame leaves the reading to it.
bool CCVSocket::TakeWaitingInput() {
  std::unique_lock<std::mutex> hold(streamLock_, std::try_to_lock);
  if (!hold.owns_lock() || !resting_) return false;
  ++hostReads_;
  long received = platform::ReceiveSome(so, chunk_, sizeof chunk_, false);
  if (received == platform::kNothingWaiting) return false;
  if (received > 0) {
    cutter_.Feed(chunk_, size_t(received), lines_);
    MakePackets();
    // The reader rests on.
    if (QueueLines(packets_) && size_t(received) < sizeof chunk_) return true;
  } else {
    ended_ = true;  // the reader tells the loss
  }
  // More may wait, the queue is full, or the stream ended: the reader
  // goes on from here.
  WakeReader();
  return false;
}

void CCVSocket::run() {
  bool rest = false;
  while (!stop_.Raised()) {
    try {
      MakePackets();
      // Every line already read is queued before more is read; a full queue
      // leaves the rest in the socket, so the server is slowed down by the
      // connection itself and nothing is lost.
      if (!QueueLines(packets_)) {
        WaitForRoom();
        continue;
      }
      // The lines received before the end of the stream are all queued
      // before the loss is told; the host thread handles them first.
      if (ended_) {
        MarkLost();
        while (!stop_.Wait(1000)) {
        }
        return;
      }
      // A short read that brought lines: a trickle, whose next lines the
      // host's frames read as they come to handle them, so that the reader
      // does not wake for every segment.
      if (rest) {
        rest = false;
        Rest();
        continue;
      }
      // Waits without time-out while nothing arrives; stopping shuts the
      // socket down, which ends the wait.
      long received = platform::ReceiveSome(so, chunk_, sizeof chunk_, true);
      if (received > 0) {
        cutter_.Feed(chunk_, size_t(received), lines_);
        rest = wake_.Made() && size_t(received) < kTrickleBytes && !lines_.empty();
      } else if (received != platform::kNothingWaiting) {
        ended_ = true;  // a line not ended by then is dropped: it may be cut anywhere
      }
    } catch (...) {
      ShowMessage("CCVSocket - Corvalink: Exception caught. Notify author.");
      lines_.clear();
      packets_.clear();
    }
  }
}

// ------------------------------------------------------------------ sender

SocketSender::SocketSender(CCVSocket* connection) : ost::Thread(0, 0), connection_(connection) {}

// Asked to stop and woken, never cancelled. A write that waits for a server
// that stopped reading ends at once when the writing side is shut down.
SocketSender::~SocketSender() {
  stop_.Raise();
  connection_->WakeSender();
  if (running && connection_->Handle() != INVALID_SOCKET)
    platform::ShutdownWrite(connection_->Handle());
  terminate();  // joins
}

CTextString SocketSender::LastLine() {
  std::lock_guard<std::mutex> lock(lastLineLock_);
  return CTextString(lastLine_.c_str());
}

void SocketSender::run() {
  CPacketQueue& queue = connection_->Outgoing();
  while (!stop_.Raised()) {
    try {
      // The queue is only emptied under its lock; the writing happens
      // without it, so SendPacket never waits for the network.
      std::string wire, last;
      {
        platform::Lock lock(g_csOutgoing);
        while (queue.Count() > 0) {
          std::unique_ptr<CPacket> packet(queue.Pop());
          if (!packet) continue;
          wire += packet->text;
          wire += "\r\n";
          last = packet->ShownText();
        }
      }
      // Once the connection is lost, lines are dropped until the host
      // thread disconnects.
      if (!wire.empty() && !connection_->Lost()) {
        if (connection_->Write(wire)) {
          std::lock_guard<std::mutex> lock(lastLineLock_);
          lastLine_ = std::move(last);
        } else {
          connection_->MarkLost();  // the write failed or timed out
        }
      }
      // Sleeps until a packet is queued (one queued while writing wakes it
      // at once) or it is asked to stop: no polling while idle.
      connection_->WaitForPackets();
    } catch (...) {
      HostShowNotice("SocketSender - Corvalink: Exception caught. Notify author.", 5);
    }
  }
}
