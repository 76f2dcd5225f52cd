// One UDP socket under ENet with its service thread. Everything that touches
// ENet runs on that thread: other threads post work to it. The substitute's
// connectionless datagrams (recognised by their magic) are taken out before
// ENet sees them.
#pragma once

#include <enet/enet.h>

#include "ReadPace.h"
#include "ServiceWake.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dplay {

// Every link gives up after this much silence: at least the minimum once its
// resends are used up, at most the maximum whatever the round trips.
constexpr enet_uint32 kLinkTimeoutLimit = 32;
constexpr enet_uint32 kLinkTimeoutMinMs = 2000;
constexpr enet_uint32 kLinkTimeoutMaxMs = 5000;
inline void SetLinkTimeouts(ENetPeer* link) {
  enet_peer_timeout(link, kLinkTimeoutLimit, kLinkTimeoutMinMs, kLinkTimeoutMaxMs);
}

class Endpoint {
 public:
  struct Events {
    virtual ~Events() = default;
    virtual void OnConnect(ENetPeer* peer) = 0;
    virtual void OnDisconnect(ENetPeer* peer) = 0;
    virtual void OnPacket(ENetPeer* peer, const uint8_t* data, size_t size) = 0;
    virtual void OnRaw(const ENetAddress& from, const uint8_t* data, size_t size) = 0;
    // A connect that ENet drops without a word (no free link, or too many
    // from that address): the connect id it carried, as its sender keeps it.
    virtual void OnTurnedAway(const ENetAddress&, enet_uint32 /*connectId*/) {}
    virtual void OnTick() {}
    // Around each pass of the thread over posted work, datagrams and OnTick.
    virtual void BeginPass() {}
    virtual void EndPass() {}
    // Whether OnTick has timers to watch (searches, joins, a session). An
    // endpoint with no such work and no ENet link sleeps until a datagram
    // or posted work arrives: whatever starts such work posts to wake it.
    virtual bool WantsTicks() { return true; }
  };

  explicit Endpoint(Events* events) : events_(events) {}
  ~Endpoint() { Stop(); }
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Binds ip:port (ip in network order, 0 = every address) and starts the
  // thread. False when the port cannot be had.
  bool Open(uint32_t ip, uint16_t port, size_t maxPeers);
  // Runs posted work left, then stops the thread and closes the socket.
  void Stop();
  bool IsOpen() const { return host_ != nullptr; }
  void Post(std::function<void()> work);
  bool OnServiceThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  ENetHost* Host() const { return host_; }  // service thread only
  uint32_t Ip() const { return ip_; }
  uint16_t Port() const { return port_; }
  // A connectionless datagram; any thread (a plain sendto).
  void SendRaw(const ENetAddress& to, const std::vector<uint8_t>& bytes);

  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> dropped{0};

 private:
  static int Intercept(ENetHost* host, ENetEvent* event);
  // Whether the datagram is a connect that ENet would drop unanswered.
  static bool DroppedConnect(ENetHost* host, const uint8_t* data, size_t size,
                             enet_uint32* connectId);
  void Run();
  void RunPostedWork();   // on the service thread, in order, without the lock
  bool HasLinks() const;  // an ENet peer not disconnected; service thread only

  Events* events_;
  ENetHost* host_ = nullptr;
  uint32_t ip_ = 0;
  uint16_t port_ = 0;
  ServiceWake wake_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  std::thread thread_;
};

// Text of an ENet address ("127.0.0.2") and its parse; false on a bad text.
std::string IpText(uint32_t ipNetOrder);
bool ParseIp(const std::string& text, uint32_t* ipNetOrder);

}  // namespace dplay
