// One protocol line, and the first-in first-out queues of lines between the
// host thread and the socket threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "wire/Line.h"

#include "platform/WakeUp.h"

class CTextString;

// Packet classes, from a received line's first character.
enum PacketClass : int32_t {
  kPacketNone = 0,     // anything else: dropped
  kPacketHash = 1,     // "#TM", "#AP", ...
  kPacketDollar = 2,   // "$CQ", "$ER", ...
  kPacketAt = 3,       // "@" pilot position
  kPacketPercent = 4,  // "%" controller position
};
int32_t PacketClassOf(char first);

class CPacket : public wire::LineOut {
 public:
  static constexpr int kMaxText = 1023;

  CPacket();  // empty: class 0, text and prefix zeroed
  // A packet to send, its text set to the prefix ("#AP", "@", "$CQ", ...).
  explicit CPacket(const char* prefix);
  // A received line; the class comes from its first character. No line
  // gives an empty packet.
  static CPacket* FromLine(const char* line);
  virtual ~CPacket() = default;

  // A line a second comes and goes many times over: freed packets are kept
  // for the next ones instead of going back to the heap each time.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, size_t size) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  // Appends one field: the first field after a three-character prefix
  // follows it directly, every other field comes after ":" (so an empty
  // field never swallows the next separator). A null value adds nothing;
  // control characters are left out; the text is cut at 1023 characters.
  void AppendField(const char* value);
  void AppendField(const CTextString& value);
  // Appends without a separator (control characters left out too).
  void AppendRaw(const char* value);
  // Appends a field that must never be shown (the login's password).
  void AppendSecretField(const char* value);
  // The text with the secret field, if any, shown as "****".
  std::string ShownText() const;

  // A line of wire/ built into this packet: the same as the appends above.
  void Field(std::string_view value) override;
  void Raw(std::string_view value) override;
  void SecretField(std::string_view value) override;

  int32_t type = 0;
  char text[kMaxText + 1];
  char prefix[4];

 private:
  struct Unfilled {};
  explicit CPacket(Unfilled);
  void AppendText(const char* value);
  void AppendWireText(std::string_view value);
  void AppendSeparated(std::string_view value);
  int length_ = 0;
  bool directNext_ = false;
  int secretStart_ = -1, secretLength_ = 0;  // the next field follows without ':'
};

// The text after a received line's prefix: three characters for "#" and
// "$" lines, one for "@" and "%"; never past the end of a short line.
const char* PacketBody(const CPacket& packet);

class CPacketQueue {
 public:
  static constexpr int kCapacity = 10240;

  CPacketQueue();
  ~CPacketQueue();  // destroys what is still queued
  CPacketQueue(const CPacketQueue&) = delete;
  CPacketQueue& operator=(const CPacketQueue&) = delete;

  // Takes ownership. A null packet is ignored; on a full queue the packet is
  // destroyed and false returned.
  bool Push(CPacket* packet);
  int32_t Count() const { return count_; }
  bool Full() const { return count_ >= kCapacity; }
  // The oldest packet, or null when empty; the caller owns it.
  CPacket* Pop();
  // A producer that found the queue full waits on the wake-up: it is
  // signalled once, when Pop has taken the queue down to half its size. Set
  // and used under the queue's lock, as every change of the queue.
  void WakeWhenRoom(platform::WakeUp* wake) { roomWake_ = wake; }
  // A producer waits for that signal (the reader, held back by a full queue).
  bool RoomAwaited() const { return roomWake_ != nullptr; }

 private:
  // A ring: taking the oldest moves nothing, however long the queue.
  int32_t count_ = 0;
  int32_t first_ = 0;
  platform::WakeUp* roomWake_ = nullptr;
  CPacket* packets_[kCapacity];
};
