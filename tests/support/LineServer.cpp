#include "tests/support/LineServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/Listen.h"

namespace corvatest {

// Held through shared pointers, so a sender's list of targets stays valid when ForgetClosed
// replaces the entry.
struct LineServer::Client {
  int index = 0;
  // Closed only by the server thread (or Stop after it has ended), always
  // under `io`, so a sender never writes to a descriptor reused elsewhere.
  int fd = -1;
  // Held for a whole SendTo, so the bytes of two senders do not mix.
  std::mutex io;
  std::string partial;  // server thread only
  // Under the server's mutex.
  std::string raw;
  // Falls when the peer's end is noticed or the server stops. dropped is set when the test closes
  // our side, so a dropped client stays connected until its peer closes too.
  bool connected = true;
  bool dropped = false;
  bool deaf = false;  // no longer read: a server that stopped reading
};

namespace {

// A blocked peer must not hang a test forever.
constexpr int kSendTimeoutMs = 2000;

// A negative timeout counts as 0, with which a wait still checks its condition.
std::chrono::steady_clock::time_point Deadline(int timeoutMs) {
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

}  // namespace

LineServer::LineServer(const std::string& ip, uint16_t port) : ip_(ip), port_(port) {}

LineServer::~LineServer() { Stop(); }

std::string LineServer::NextAddress() {
  // The middle two octets come from the process id, so test processes running
  // side by side stay apart; the last one counts up within the process. The
  // second stays below 100, so that "127.99.250.250:6809" is the longest
  // endpoint: the connect window's server field takes 19 characters, and a
  // whole test program in one process counts past 99.
  static std::atomic<unsigned> counter{0};
  const unsigned n = static_cast<unsigned>(getpid()) % (99u * 250u);
  const unsigned last = 10 + counter.fetch_add(1) % 241;  // 10..250
  return "127." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + "." +
         std::to_string(last);
}

std::string LineServer::Endpoint() const { return ip_ + ":" + std::to_string(port_); }

bool LineServer::Start() {
  if (running_) return true;
  listen_fd_ = ListenTcp("LineServer", ip_, port_, 64, receive_buffer_, error_);
  if (listen_fd_ < 0) return false;
  auto fail = [this](const std::string& what) {
    error_ = "LineServer: " + what + " " + ip_ + ":" + std::to_string(port_) + ": " +
             std::strerror(errno);
    std::fprintf(stderr, "%s\n", error_.c_str());
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  };
  // Run empties the pipe by reading until a read fails, so a blocking pipe would hang it there.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot make a wake pipe for");

  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared so that a stopped server can start again. Its old clients stay in the list, and the
    // indexes go on counting from there.
    stopping_ = false;
  }
  error_.clear();
  running_ = true;
  thread_ = std::thread(&LineServer::Run, this);
  return true;
}

void LineServer::Stop() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the byte is written, so the thread finds it when the pipe wakes it.
    stopping_ = true;
  }
  char byte = 1;
  while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  running_ = false;

  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients = clients_;
  }
  for (auto& c : clients) {
    std::lock_guard<std::mutex> io(c->io);
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases tests in WaitForDisconnect. The disconnect handler is not called for clients ended
    // this way, only from Lost.
    for (auto& c : clients_) c->connected = false;
  }
  changed_.notify_all();
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
  listen_fd_ = wake_[0] = wake_[1] = -1;
}

void LineServer::Run() {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Client>> polled;
  for (;;) {
    fds.clear();
    polled.clear();
    // Slots 0 and 1 are fixed, so polled[i] belongs to fds[i + 2]. A client left out must be
    // missing from both lists.
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      for (auto& c : clients_) {
        // A deaf client's data stays in the kernel's buffers until the peer can send no more. Its
        // closing goes unnoticed as well.
        if (c->fd < 0 || c->deaf) continue;
        fds.push_back({c->fd, POLLIN, 0});
        polled.push_back(c);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "LineServer: poll: %s\n", std::strerror(errno));
      return;
    }
    if (fds[0].revents) {
      char buf[64];
      while (read(wake_[0], buf, sizeof buf) > 0) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    for (size_t i = 0; i < polled.size(); ++i)
      if (fds[i + 2].revents) Read(polled[i]);
    if (fds[1].revents) Accept();
  }
}

void LineServer::Accept() {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  auto c = std::make_shared<Client>();
  c->fd = fd;
  ConnectHandler greet;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    c->index = forgotten_ + static_cast<int>(clients_.size());
    greet = on_connect_;
  }
  // The greeting goes out before anyone can see the client, so it always
  // comes first.
  if (greet)
    for (const auto& line : greet(c->index)) SendTo(c, line + "\r\n");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.push_back(c);
  }
  changed_.notify_all();
}

void LineServer::Read(const std::shared_ptr<Client>& c) {
  char buf[65536];
  ssize_t n = recv(c->fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // 0 means the peer closed, and other errors end the client in the same way.
  if (n <= 0) {
    Lost(c);
    return;
  }
  const auto at = std::chrono::steady_clock::now();
  bool relay;
  LineHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After CloseClient the data is read and thrown away; reading goes on only to notice the
    // peer's own close.
    if (c->dropped) return;
    c->raw.append(buf, static_cast<size_t>(n));
    relay = relay_;
    // Copied so that it runs without the lock and OnLine may replace it meanwhile.
    handler = on_line_;
  }
  c->partial.append(buf, static_cast<size_t>(n));

  size_t start = 0;
  // "ab\r\ncd" gives the line "ab", with "ab\r\n" as its raw form, and leaves "cd" in partial for
  // the next read. Lines from one read share one time.
  for (size_t end; (end = c->partial.find('\n', start)) != std::string::npos; start = end + 1) {
    Record r{c->index, c->partial.substr(start, end - start),
             c->partial.substr(start, end + 1 - start), at};
    if (!r.text.empty() && r.text.back() == '\r') r.text.pop_back();

    // Relay and replies go out before the line is visible to waiters, so a
    // test that has seen the line can rely on them having been sent.
    if (relay)
      for (auto& other : Targets(-1))
        if (other != c) SendTo(other, r.text + "\r\n");
    if (handler)
      for (const auto& reply : handler(c->index, r.text)) SendTo(c, reply + "\r\n");

    {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(std::move(r));
    }
    changed_.notify_all();
  }
  c->partial.erase(0, start);
}

void LineServer::Lost(const std::shared_ptr<Client>& c) {
  {
    // The descriptor is closed before connected falls, so a test released by WaitForDisconnect
    // finds the socket already closed.
    std::lock_guard<std::mutex> io(c->io);
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
  }
  bool was = false;
  DisconnectHandler told;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was = c->connected;
    c->connected = false;
    told = on_disconnect_;
  }
  changed_.notify_all();
  // was keeps the handler from being told twice about one client.
  if (was && told) told(c->index);
}

// False can also mean that part of the bytes went out before the failure.
bool LineServer::SendTo(const std::shared_ptr<Client>& c, const std::string& bytes) {
  std::lock_guard<std::mutex> io(c->io);
  if (c->fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(c->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void LineServer::ForgetClosed() {
  static const std::shared_ptr<Client> ended = [] {
    auto c = std::make_shared<Client>();
    c->index = -1;
    c->connected = false;
    return c;
  }();
  std::lock_guard<std::mutex> lock(mutex_);
  // The ended ones at the front go with their slots, the others keep theirs.
  size_t gone = 0;
  while (gone < clients_.size() && !clients_[gone]->connected) ++gone;
  clients_.erase(clients_.begin(), clients_.begin() + long(gone));
  clients_.shrink_to_fit();
  forgotten_ += int(gone);
  for (auto& c : clients_)
    if (!c->connected) c = ended;
  records_.clear();
  records_.shrink_to_fit();
}

std::shared_ptr<LineServer::Client> LineServer::Slot(int client) const {
  int i = client - forgotten_;
  if (client < 0 || i < 0 || i >= static_cast<int>(clients_.size())) return nullptr;
  return clients_[size_t(i)];
}

// Gives a snapshot, so sending needs no server lock. A client lost in the meantime just makes
// SendTo return false.
std::vector<std::shared_ptr<LineServer::Client>> LineServer::Targets(int client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<Client>> out;
  for (auto& c : clients_)
    if ((client < 0 || c->index == client) && c->connected && !c->dropped) out.push_back(c);
  return out;
}

std::vector<std::string> LineServer::Lines(int client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : records_)
    if (client < 0 || r.client == client) out.push_back(r.text);
  return out;
}

std::vector<LineServer::Record> LineServer::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

size_t LineServer::LineCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size();
}

std::string LineServer::Raw(int client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto c = Slot(client);
  return c ? c->raw : std::string();
}

bool LineServer::WaitForLine(const std::string& prefix, int timeoutMs, std::string* line,
                             size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept across wake-ups, so each record is compared once. Taking LineCount before an action and
  // passing it as from skips older lines with the same prefix.
  size_t next = from;
  return changed_.wait_until(lock, Deadline(timeoutMs), [&] {
    for (; next < records_.size(); ++next) {
      if (records_[next].text.compare(0, prefix.size(), prefix) == 0) {
        if (line) *line = records_[next].text;
        return true;
      }
    }
    return false;
  });
}

bool LineServer::WaitForLines(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, Deadline(timeoutMs), [&] { return records_.size() >= count; });
}

bool LineServer::WaitForClients(int n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, Deadline(timeoutMs),
                             [&] { return forgotten_ + static_cast<int>(clients_.size()) >= n; });
}

int LineServer::ClientCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forgotten_ + static_cast<int>(clients_.size());
}

bool LineServer::IsConnected(int client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto c = Slot(client);
  return c && c->connected && !c->dropped;
}

bool LineServer::WaitForDisconnect(int client, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, Deadline(timeoutMs), [&] {
    if (client >= 0 && client < forgotten_) return true;  // forgotten once ended
    auto c = Slot(client);
    return c && !c->connected;
  });
}

bool LineServer::Send(const std::string& bytes, int client) {
  auto targets = Targets(client);
  bool ok = !targets.empty();
  // SendTo stands before ok, so the remaining clients are still served after one has failed.
  for (auto& c : targets) ok = SendTo(c, bytes) && ok;
  return ok;
}

bool LineServer::SendLine(const std::string& line, int client) {
  return Send(line + "\r\n", client);
}

bool LineServer::SendSplit(const std::vector<std::string>& pieces, int gapMs, int client) {
  // Chosen once before the first piece, so a client that joins during a gap gets none of the
  // pieces.
  auto targets = Targets(client);
  bool ok = !targets.empty();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    for (auto& c : targets) ok = SendTo(c, pieces[i]) && ok;
  }
  return ok;
}

void LineServer::StopReading(int client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto c = Slot(client)) c->deaf = true;
}

void LineServer::CloseClient(int client) {
  std::shared_ptr<Client> c;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    c = Slot(client);
    if (!c) return;
    c->dropped = true;
  }
  {
    // Only our sending side: the peer gets a clean end of stream rather than
    // a reset from unread data; the descriptor goes when the peer closes.
    std::lock_guard<std::mutex> io(c->io);
    if (c->fd >= 0) shutdown(c->fd, SHUT_WR);
  }
  changed_.notify_all();
}

void LineServer::CloseAll() {
  for (int i = 0, n = ClientCount(); i < n; ++i) CloseClient(i);
}

void LineServer::SetRelay(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  relay_ = on;
}

void LineServer::OnLine(LineHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_line_ = std::move(handler);
}

void LineServer::OnConnect(ConnectHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_connect_ = std::move(handler);
}

void LineServer::OnDisconnect(DisconnectHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_disconnect_ = std::move(handler);
}

}  // namespace corvatest
