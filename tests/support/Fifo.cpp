#include "tests/support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/HostThread.h"

namespace corvatest {

bool MakeFifo(const std::string& path) {
  unlink(path.c_str());
  return mkfifo(path.c_str(), 0600) == 0;
}

bool ReturnsDespiteFifo(const std::string& fifo, const std::function<void()>& call, int seconds) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // The call stands in for the host thread while it runs; the caller waits.
  std::thread::id host = platform::HostThreadId();
  std::thread runner([&] {
    platform::MarkHostThread();
    call();
    done.set_value();
  });
  bool returned = finished.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
  // A reader frees a blocked writer; it is kept open and drained so that the
  // writer's writes never meet a closed pipe.
  int reader = -1;
  while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    if (reader < 0) reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char drain[4096];
    while (reader >= 0 && read(reader, drain, sizeof drain) > 0) {
    }
  }
  runner.join();
  platform::HostThreadId() = host;
  if (reader >= 0) close(reader);
  return returned;
}

}  // namespace corvatest
