#include "Endpoint.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <chrono>
#include <cstring>

#include "Reaper.h"
#include "Wire.h"

namespace dplay {

namespace {
thread_local Endpoint* t_current = nullptr;
std::once_flag g_enetOnce;
}  // namespace

std::string IpText(uint32_t ip) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool ParseIp(const std::string& text, uint32_t* ip) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *ip = a.s_addr;
  return true;
}

bool Endpoint::Open(uint32_t ip, uint16_t port, size_t maxPeers) {
  std::call_once(g_enetOnce, [] { enet_initialize(); });
  if (host_) return false;
  ENetAddress address{ip, port};
  host_ = enet_host_create(&address, maxPeers, 3, 0, 0);
  if (!host_) return false;
  // A flooding peer gets no more than these from us.
  host_->maximumPacketSize = 16 * 1024;
  host_->maximumWaitingData = 256 * 1024;
  host_->duplicatePeers = 4;
  host_->intercept = &Endpoint::Intercept;
  ip_ = ip;
  port_ = port;
  if (port == 0) {
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
  }
  int on = 1;
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_BROADCAST, on);
  wake_.Open(host_->socket);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Endpoint::Stop() {
  if (!host_) return;
  stop_ = true;
  wake_.Signal();
  if (thread_.joinable()) {
    if (OnServiceThread())
      JoinLater(std::move(thread_));  // stopped from its own work: it ends after this task
    else
      thread_.join();
  }
  enet_host_destroy(host_);
  host_ = nullptr;
  wake_.Close();
  std::lock_guard lock(mutex_);
  work_.clear();
}

void Endpoint::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.Signal();
}

void Endpoint::SendRaw(const ENetAddress& to, const std::vector<uint8_t>& bytes) {
  if (!host_) return;
  ENetBuffer buffer;  // its fields' order differs between Unix and Windows
  buffer.data = const_cast<uint8_t*>(bytes.data());
  buffer.dataLength = bytes.size();
  enet_socket_send(host_->socket, &to, &buffer, 1);
}

int Endpoint::Intercept(ENetHost* host, ENetEvent*) {
  Endpoint* self = t_current;
  if (!self) return 0;
  self->received++;
  size_t size = host->receivedDataLength;
  const uint8_t* data = host->receivedData;
  // Nothing shorter than ENet's smallest datagram (a header and one command
  // header) or longer than ours can be meant for us.
  if (size < 6 || size > wire::kMaxDatagram) {
    self->dropped++;
    return 1;
  }
  if (size >= 4 && data[0] == (wire::kMagic & 0xFF) && data[1] == ((wire::kMagic >> 8) & 0xFF) &&
      data[2] == ((wire::kMagic >> 16) & 0xFF) && data[3] == (wire::kMagic >> 24)) {
    self->events_->OnRaw(host->receivedAddress, data, size);
    return 1;
  }
  enet_uint32 connectId;
  if (DroppedConnect(host, data, size, &connectId)) {
    self->events_->OnTurnedAway(host->receivedAddress, connectId);
    return 1;
  }
  return 0;  // ENet's own protocol; ENet checks it
}

bool Endpoint::DroppedConnect(ENetHost* host, const uint8_t* data, size_t size,
                              enet_uint32* connectId) {
  // The datagram that opens a link: a header for no peer yet, then CONNECT.
  enet_uint16 word;
  std::memcpy(&word, data, 2);
  word = ENET_NET_TO_HOST_16(word);
  const enet_uint16 flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
  const enet_uint16 peerId =
      word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  const size_t headerSize = flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
  if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID || (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) ||
      host->checksum || size < headerSize + sizeof(ENetProtocolConnect))
    return false;
  ENetProtocolConnect connect;
  std::memcpy(&connect, data + headerSize, sizeof connect);
  if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
    return false;
  const enet_uint32 channels = ENET_NET_TO_HOST_32(connect.channelCount);
  if (channels < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT ||
      channels > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT)
    return false;  // ENet drops it too, but no joiner of ours sends it
  // ENet takes a connect when a link is free and the address has fewer than
  // duplicatePeers; a repeat of a connect it took is its own business.
  bool free = false;
  size_t fromThere = 0;
  const ENetAddress& from = host->receivedAddress;
  for (size_t i = 0; i < host->peerCount; ++i) {
    const ENetPeer& p = host->peers[i];
    if (p.state == ENET_PEER_STATE_DISCONNECTED) {
      free = true;
    } else if (p.state != ENET_PEER_STATE_CONNECTING && p.address.host == from.host) {
      if (p.address.port == from.port && p.connectID == connect.connectID) return false;
      ++fromThere;
    }
  }
  if (free && fromThere < host->duplicatePeers) return false;
  *connectId = connect.connectID;
  return true;
}

void Endpoint::RunPostedWork() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
  }
}

bool Endpoint::HasLinks() const {
  if (host_->connectedPeers) return true;  // in a session: no walk each pass
  for (size_t i = 0; i < host_->peerCount; ++i)
    if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
  return false;
}

void Endpoint::Run() {
  t_current = this;
  bool more = false;  // the last pass left events queued in ENet
  ReadPace pace;
  while (!stop_) {
    // ENet needs a turn now and then for its pings and resends, and the
    // object for its timers; with neither, only a datagram or work wakes us.
    // Events left by a pass's budget are taken at once, not after a wait.
    int wait = more ? 0 : HasLinks() || events_->WantsTicks() ? 20 : -1;
    // Among many peers datagrams come every few ms (ReadPace). Posted work
    // still wakes at once.
    const bool paced = pace.Paced() && !more;
    if (paced && (wait < 0 || wait > kReadPaceMs)) wait = kReadPaceMs;
    wake_.Wait(wait, !paced);
    const auto passStart = std::chrono::steady_clock::now();
    const enet_uint32 datagrams = host_->totalReceivedPackets;
    events_->BeginPass();
    RunPostedWork();
    if (stop_) {
      events_->EndPass();
      break;
    }
    ENetEvent event;
    int budget = 256;  // a flood cannot keep the thread from its other work
    // One service reads every datagram waiting; the events it queued then
    // need no further system calls.
    int got = enet_host_service(host_, &event, 0);
    while (got > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: events_->OnConnect(event.peer); break;
        case ENET_EVENT_TYPE_DISCONNECT:
          events_->OnDisconnect(event.peer);
          event.peer->data = nullptr;
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          events_->OnPacket(event.peer, event.packet->data, event.packet->dataLength);
          enet_packet_destroy(event.packet);
          break;
        default: break;
      }
      got = --budget > 0 ? enet_host_check_events(host_, &event) : 0;
    }
    more = budget == 0;
    pace.AfterPass(host_->totalReceivedPackets != datagrams, passStart);
    events_->OnTick();
    events_->EndPass();
    enet_host_flush(host_);
  }
  // Work posted before the stop still runs (a leaving peer's last words).
  RunPostedWork();
  if (host_) enet_host_flush(host_);  // gone when its own work stopped it
  t_current = nullptr;
}

}  // namespace dplay
