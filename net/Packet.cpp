#include "net/Packet.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "text/CTextString.h"
#include "text/ControlCharacters.h"

int32_t PacketClassOf(char first) {
  switch (first) {
    case '#': return kPacketHash;
    case '$': return kPacketDollar;
    case '@': return kPacketAt;
    case '%': return kPacketPercent;
    default: return kPacketNone;
  }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPooled = 0;  // every packet its own block, for the checker to watch
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kPooled = 0;
#else
constexpr int kPooled = 64;
#endif
#else
constexpr int kPooled = 64;
#endif

// Taken by the reader, the sender and the host thread, each for a few
// instructions: a spin lock, never a sleep. Trivially destructible, so that
// a packet freed by a static destructor still finds it.
struct PacketPool {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  int count = 0;
  void* blocks[kPooled > 0 ? kPooled : 1];

  void Lock() {
    while (busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void Unlock() { busy.clear(std::memory_order_release); }
  void* Take() {
    if (kPooled == 0) return nullptr;
    Lock();
    void* block = count > 0 ? blocks[--count] : nullptr;
    Unlock();
    return block;
  }
  bool Keep(void* block) {
    if (kPooled == 0) return false;
    Lock();
    const bool kept = count < kPooled;
    if (kept) blocks[count++] = block;
    Unlock();
    return kept;
  }
};
PacketPool g_packetPool;

}  // namespace

void* CPacket::operator new(size_t size) {
  if (size == sizeof(CPacket))
    if (void* block = g_packetPool.Take()) return block;
  return ::operator new(size);
}

void* CPacket::operator new(size_t size, const std::nothrow_t&) noexcept {
  if (size == sizeof(CPacket))
    if (void* block = g_packetPool.Take()) return block;
  return ::operator new(size, std::nothrow);
}

void CPacket::operator delete(void* block, size_t size) noexcept {
  if (!block) return;
  if (size == sizeof(CPacket) && g_packetPool.Keep(block)) return;
  ::operator delete(block);
}

void CPacket::operator delete(void* block, const std::nothrow_t&) noexcept {
  // Only for a constructor that threw: the block goes back to the heap.
  ::operator delete(block);
}

CPacket::CPacket() {
  std::memset(text, 0, sizeof text);
  std::memset(prefix, 0, sizeof prefix);
}

CPacket::CPacket(const char* prefixText) : CPacket(Unfilled{}) {
  // Built by the appends alone, which keep the text ended: zeroing the
  // whole kilobyte first cost more than building the line.
  AppendText(prefixText);
  directNext_ = length_ == 3;
}

CPacket::CPacket(Unfilled) {
  // A line is read up to its end only; the first four bytes are zeroed,
  // so that a short line's prefix is its text and zeros.
  std::memset(text, 0, 4);
  std::memset(prefix, 0, sizeof prefix);
}

CPacket* CPacket::FromLine(const char* line) {
  CPacket* packet = new CPacket(Unfilled{});
  if (line) {
    packet->AppendText(line);
    packet->type = PacketClassOf(packet->text[0]);
  }
  return packet;
}

void CPacket::AppendText(const char* value) {
  if (!value) return;
  size_t room = size_t(kMaxText - length_);
  size_t n = std::strlen(value);
  if (n > room) n = room;
  std::memcpy(text + length_, value, n);
  length_ += int(n);
  text[length_] = 0;
}

void CPacket::AppendWireText(std::string_view value) {
  // Whatever a field holds, typed or stored, it stays inside this one line.
  for (size_t i = 0; i < value.size() && value[i] && length_ < kMaxText; ++i)
    if (!IsControlCharacter(value[i])) text[length_++] = value[i];
  text[length_] = 0;
}

void CPacket::AppendSeparated(std::string_view value) {
  if (!directNext_) AppendText(":");
  directNext_ = false;
  AppendWireText(value);
}

void CPacket::AppendField(const char* value) {
  if (value) AppendSeparated(value);
}

void CPacket::AppendField(const CTextString& value) { AppendField(value.Text()); }

void CPacket::AppendRaw(const char* value) {
  if (value) Raw(value);
}

void CPacket::AppendSecretField(const char* value) {
  if (value) SecretField(value);
}

void CPacket::Field(std::string_view value) { AppendSeparated(value); }

void CPacket::Raw(std::string_view value) {
  directNext_ = false;
  AppendWireText(value);
}

void CPacket::SecretField(std::string_view value) {
  int start = length_ + (directNext_ ? 0 : 1);
  AppendSeparated(value);
  secretStart_ = start < length_ ? start : length_;  // as far as the text was not cut
  secretLength_ = length_ - secretStart_;
}

std::string CPacket::ShownText() const {
  std::string shown(text);
  // A start of -1 means no secret. The mask is four characters whatever it replaces, so the
  // secret's length does not show either.
  if (secretStart_ >= 0 && size_t(secretStart_) <= shown.size())
    shown.replace(size_t(secretStart_), size_t(secretLength_), "****");
  return shown;
}

CPacketQueue::CPacketQueue() { std::memset(packets_, 0, sizeof packets_); }

CPacketQueue::~CPacketQueue() {
  for (int32_t i = 0; i < count_; ++i) delete packets_[(first_ + i) % kCapacity];
}

const char* PacketBody(const CPacket& packet) {
  size_t skip = (packet.type == kPacketHash || packet.type == kPacketDollar) ? 3 : 1;
  // For "#T" the loop stops at index 2 and the body is an empty string.
  for (size_t i = 0; i < skip; ++i)
    if (packet.text[i] == 0) return packet.text + i;
  return packet.text + skip;
}

bool CPacketQueue::Push(CPacket* packet) {
  if (!packet) return true;
  if (count_ >= kCapacity) {
    delete packet;
    return false;
  }
  // With first_ at 10239 and two packets queued, the new one goes to slot 1.
  packets_[(first_ + count_) % kCapacity] = packet;
  ++count_;
  return true;
}

CPacket* CPacketQueue::Pop() {
  if (count_ <= 0) return nullptr;
  CPacket* oldest = packets_[first_];
  packets_[first_] = nullptr;
  first_ = (first_ + 1) % kCapacity;
  --count_;
  if (roomWake_ && count_ <= kCapacity / 2) {
    roomWake_->Signal();
    roomWake_ = nullptr;
  }
  return oldest;
}
