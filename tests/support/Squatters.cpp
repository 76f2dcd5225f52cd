#include "tests/support/Squatters.h"

#include <arpa/inet.h>
#include <poll.h>

#include <enet/enet.h>

namespace corvatest {

Squatters::Squatters(const std::vector<std::string>& ips, int linksPerIp, const std::string& to,
                     uint16_t port, bool reopen)
    : reopen_(reopen), toPort_(port) {
  enet_initialize();
  inet_pton(AF_INET, to.c_str(), &toIp_);
  ips_ = ips.size();
  openAt_ = std::make_unique<std::atomic<int>[]>(ips_);
  for (size_t n = 0; n < ips_; ++n)
    for (int i = 0; i < linksPerIp; ++i) {
      ENetAddress own{};
      if (inet_pton(AF_INET, ips[n].c_str(), &own.host) != 1) break;
      if (ENetHost* h = enet_host_create(&own, 1, 3, 0, 0)) {
        hosts_.push_back(h);
        ipOf_.push_back(n);
        Connect(h);
      }
    }
  thread_ = std::thread([this] { Run(); });
}

Squatters::~Squatters() {
  stop_ = true;
  // Joined first, since the thread uses the hosts destroyed next.
  thread_.join();
  for (ENetHost* h : hosts_) enet_host_destroy(h);
}

void Squatters::Connect(_ENetHost* h) {
  ENetAddress target{toIp_, toPort_};
  // A connect that finds nobody gives up soon and is tried again.
  if (ENetPeer* p = enet_host_connect(h, &target, 3, 0)) enet_peer_timeout(p, 1, 200, 500);
}

int Squatters::AddressesOpen() const {
  int n = 0;
  for (size_t i = 0; i < ips_; ++i) n += openAt_[i] > 0;
  return n;
}

void Squatters::Run() {
  // One wait for all the links' sockets, then each link's turn without
  // waiting: a connect gives up 200 ms after it went, and a turn of a
  // millisecond's wait for each of many links would let it give up with the
  // host's answer unread.
  std::vector<pollfd> fds;
  for (ENetHost* h : hosts_) fds.push_back({static_cast<int>(h->socket), POLLIN, 0});
  while (!stop_) {
    poll(fds.data(), fds.size(), 5);
    for (size_t i = 0; i < hosts_.size(); ++i) {
      ENetHost* h = hosts_[i];
      ENetEvent e;
      while (enet_host_service(h, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
          e.peer->data = this;  // it stands
          ++open_;
          ++openAt_[ipOf_[i]];
          ++stood_;
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          // A connect that found nobody ends here too, without having stood.
          if (e.peer->data) {
            --open_;
            --openAt_[ipOf_[i]];
          }
          e.peer->data = nullptr;
          ++closed_;
          if (reopen_) Connect(h);
        }
      }
    }
  }
}

}  // namespace corvatest
