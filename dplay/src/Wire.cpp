#include "Wire.h"

#include <random>

namespace dplay::wire {

Writer::Writer(const Header& h) {
  bytes_.reserve(64);
  U32(kMagic);
  U8(kVersion);
  U8(h.kind);
  U16(0);
  Guid(h.session);
  U32(h.sender);
}

void Writer::U16(uint16_t v) {
  U8(v & 0xFF);
  U8(v >> 8);
}
void Writer::U32(uint32_t v) {
  U16(v & 0xFFFF);
  U16(v >> 16);
}
void Writer::Guid(const GUID& g) {
  U32(g.Data1);
  U16(g.Data2);
  U16(g.Data3);
  Raw(g.Data4, 8);
}
void Writer::Text(const std::u16string& s) {
  U16(static_cast<uint16_t>(s.size()));
  for (char16_t c : s) U16(c);
}
void Writer::Blob(const void* data, size_t size) {
  U16(static_cast<uint16_t>(size));
  Raw(data, size);
}
void Writer::Raw(const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), b, b + size);
}

bool Reader::Take(void* out, size_t n) {
  if (Left() < n) return false;
  std::memcpy(out, p_, n);
  p_ += n;
  return true;
}
bool Reader::U8(uint8_t* v) { return Take(v, 1); }
bool Reader::U16(uint16_t* v) {
  uint8_t b[2];
  if (!Take(b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}
bool Reader::U32(uint32_t* v) {
  uint16_t lo, hi;
  if (!U16(&lo) || !U16(&hi)) return false;
  *v = lo | static_cast<uint32_t>(hi) << 16;
  return true;
}
bool Reader::Guid(GUID* g) {
  uint32_t data1;  // an unsigned long on Windows, of 32 bits too
  if (!U32(&data1)) return false;
  g->Data1 = data1;
  return U16(&g->Data2) && U16(&g->Data3) && Take(g->Data4, 8);
}
bool Reader::Text(std::u16string* s, size_t maxChars) {
  uint16_t n;
  if (!U16(&n) || n > maxChars || Left() < 2u * n) return false;
  s->clear();
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t c;
    U16(&c);
    if (c == 0) return false;
    s->push_back(c);
  }
  return true;
}
bool Reader::Blob(std::vector<uint8_t>* b, size_t maxBytes) {
  uint16_t n;
  if (!U16(&n) || n > maxBytes || Left() < n) return false;
  b->assign(p_, p_ + n);
  p_ += n;
  return true;
}
bool Reader::Rest(std::vector<uint8_t>* b, size_t maxBytes) {
  if (Left() > maxBytes) return false;
  b->assign(p_, end_);
  p_ = end_;
  return true;
}

bool Reader::ReadHeader(Header* h) {
  uint32_t magic;
  uint8_t version;
  uint16_t reserved;
  if (!U32(&magic) || magic != kMagic || !U8(&version) || version != kVersion || !U8(&h->kind) ||
      !U16(&reserved) || reserved != 0 || !Guid(&h->session) || !U32(&h->sender))
    return false;
  switch (h->kind) {
    case kEnumQuery:
    case kEnumResponse:
    case kNatQuery:
    case kNatAnswer:
    case kTurnedAway:
    case kJoin:
    case kWelcome:
    case kReject:
    case kPlayerAdded:
    case kPlayerRemoved:
    case kHello:
    case kInfo:
    case kData:
    case kLeave:
    case kVoice: return true;
    default: return false;
  }
}

void WritePlayer(Writer& w, const PlayerRecord& p) {
  w.U32(p.id);
  w.U32(p.flags);
  w.U32(p.ip);
  w.U16(p.port);
  w.Text(p.name);
  w.Blob(p.data.data(), p.data.size());
}
bool ReadPlayer(Reader& r, PlayerRecord* p) {
  return r.U32(&p->id) && p->id != 0 && r.U32(&p->flags) && r.U32(&p->ip) && r.U16(&p->port) &&
         r.Text(&p->name, kMaxName) && r.Blob(&p->data, kMaxPeerData);
}

void WriteSession(Writer& w, const SessionRecord& s) {
  w.U32(s.flags);
  w.Guid(s.application);
  w.U32(s.maxPlayers);
  w.U32(s.currentPlayers);
  w.Text(s.name);
}
bool ReadSession(Reader& r, SessionRecord* s) {
  return r.U32(&s->flags) && r.Guid(&s->application) && r.U32(&s->maxPlayers) &&
         s->maxPlayers <= kMaxPlayers && r.U32(&s->currentPlayers) &&
         s->currentPlayers <= kMaxPlayers && r.Text(&s->name, kMaxName);
}

GUID RandomGuid() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  GUID g;
  uint64_t a = rng(), b = rng();
  std::memcpy(&g, &a, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&g) + 8, &b, 8);
  return g;
}

}  // namespace dplay::wire
