// Strangers at a MERU host: ENet links from given addresses to its port that
// never say who they are. With reopen, a link the host closes (or that finds
// no host) is opened again at once: a flood that keeps trying.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct _ENetHost;

namespace corvatest {

class Squatters {
 public:
  // linksPerIp links from each address (each from a port of its own) to
  // to:port; unusable addresses are left out.
  Squatters(const std::vector<std::string>& ips, int linksPerIp, const std::string& to,
            uint16_t port, bool reopen);
  ~Squatters();
  Squatters(const Squatters&) = delete;
  Squatters& operator=(const Squatters&) = delete;

  int Open() const { return open_; }      // links standing now
  int Closed() const { return closed_; }  // links closed or refused so far
  int Stood() const { return stood_; }    // times a link stood, in all
  int AddressesOpen() const;              // addresses with a link standing now
  size_t Links() const { return hosts_.size(); }

 private:
  void Connect(_ENetHost* host);
  void Run();
  bool reopen_;
  uint32_t toIp_ = 0;
  uint16_t toPort_;
  std::vector<_ENetHost*> hosts_;
  std::vector<size_t> ipOf_;                    // of each host
  std::unique_ptr<std::atomic<int>[]> openAt_;  // links standing, by address
  size_t ips_ = 0;
  std::atomic<int> open_{0}, closed_{0}, stood_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace corvatest
