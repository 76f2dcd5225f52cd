#include "net/Packet.h"

#include <cstring>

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

CPacket::CPacket() {
  std::memset(text, 0, sizeof text);
  std::memset(prefix, 0, sizeof prefix);
}

CPacket::CPacket(const char* prefixText) : CPacket() {
  AppendText(prefixText);
  directNext_ = length_ == 3;
}

CPacket::CPacket(ReceivedLine) {
  // A received line is read up to its end only; the first four bytes are
  // zeroed, so that a short line's prefix is its text and zeros.
  std::memset(text, 0, 4);
  std::memset(prefix, 0, sizeof prefix);
}

CPacket* CPacket::FromLine(const char* line) {
  CPacket* packet = new CPacket(ReceivedLine{});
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
