// Test peers of the DirectPlay substitute: each records what its handler is
// told, on which threads, and gives its players a context of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dplay/Address.h"
#include "dplay/Com.h"
#include "dplay/DPlay8.h"
#include "dplay/Diagnostics.h"
#include "dplay/WideText.h"

namespace dptest {

extern const GUID kApp;       // the application every test peer plays
extern const GUID kOtherApp;  // another application

struct Event {
  DWORD type = 0;
  DPNID player = 0;         // CREATE/DESTROY/RECEIVE/PEER_INFO/HOST_MIGRATE
  void* context = nullptr;  // pvPlayerContext, or a search's pvUserContext
  HRESULT hr = 0;           // CONNECT_COMPLETE, TERMINATE, ASYNC_OP_COMPLETE
  std::vector<uint8_t> data;
  std::u16string sessionName;
  GUID instance{};
  GUID application{};
  std::string sender;  // "host:port" of an enumeration answer
};

// A context the handler sets for a player, so that tests can see it return.
inline void* ContextFor(DPNID id) { return reinterpret_cast<void*>(uintptr_t{0xC0DE0000} + id); }

class TestPeer {
 public:
  explicit TestPeer(std::string ip);
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  IDirectPlay8Peer* dp() { return peer_; }
  const std::string& ip() const { return ip_; }
  DPNID id() const { return id_; }

  // Host on ip:port with our name; true when Host succeeded.
  HRESULT Host(uint16_t port = 7463, const GUID& app = kApp, DWORD flags = 0x244);
  // Connects by address and waits for the outcome (S_OK when joined).
  HRESULT ConnectTo(const std::string& hostIp, uint16_t hostPort = 7463, uint16_t ownPort = 7464);
  // Starts a search (directed when hostIp is not empty); its handle. Its
  // answers and its end carry `context`.
  DPNHANDLE Search(const std::string& hostIp, uint16_t ownPort = 7464, void* context = nullptr);
  void SetInfo(const std::string& name, const std::vector<uint8_t>& data);
  HRESULT SendToAll(const std::vector<uint8_t>& bytes, DWORD flags = 0x22);
  DPN_DIAG_COUNTERS Counters();

  // Waits until pred holds over the events; false on time-out.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred, double seconds = 8);
  bool WaitForType(DWORD type, size_t count = 1, double seconds = 8);
  std::vector<Event> Events();
  std::vector<Event> EventsOf(DWORD type);
  // Forgets every event so far (a long run keeps the log's memory flat).
  void ClearEvents();
  size_t ThreadCount();
  // The handler sleeps this long on every RECEIVE (to make a queue grow).
  std::atomic<int> receiveDelayMs{0};

 private:
  static HRESULT Handler(void* context, DWORD type, void* message);
  HRESULT Handle(DWORD type, void* message);

  std::string ip_;
  IDirectPlay8Peer* peer_ = nullptr;
  DPNID id_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::set<std::thread::id> threads_;
};

std::string AddressText(IDirectPlay8Address* address);
// The threads of this process now (its tasks in /proc/self/task).
size_t ProcessThreads();

// COM entered for the test's lifetime.
class DPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace dptest
