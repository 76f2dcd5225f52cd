// flyhost ends promptly at SIGTERM and SIGINT, also while a call that no
// signal interrupts waits: here the open of a script that is a FIFO without
// a writer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

namespace {

// Starts flyhost with the script and returns its id once it has loaded the
// plug-in (it then opens the script), or -1.
pid_t StartFlyhost(const corvatest::TempDir& dir, const std::string& script) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::string settings = dir.path() + "/flyhost.ini";
    // A computer of its own address: its peer objects meet no other test's port.
    unsigned self = unsigned(getpid());
    std::string ip =
        "127.2." + std::to_string(self / 250 % 250) + "." + std::to_string(self % 250 + 1);
    execl(CORVA_FLYHOST_PATH, "flyhost", "--plugin", CORVA_PLUGIN_PATH, "--ip", ip.c_str(),
          "--root", dir.path().c_str(), "--settings", settings.c_str(), "--script", script.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char chunk[256];
  ssize_t n;
  while (seen.find("loaded\n") == std::string::npos && (n = read(out[0], chunk, sizeof chunk)) > 0)
    seen.append(chunk, size_t(n));
  close(out[0]);
  return seen.find("loaded\n") == std::string::npos ? -1 : pid;
}

// True once a thread of the process waits in the open of a FIFO for a
// writer (the kernel's wait_for_partner), within the time.
bool BlockedOnFifo(pid_t pid, std::chrono::seconds limit) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (DIR* dir = opendir(tasks.c_str())) {
      bool waiting = false;
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream wchan(tasks + "/" + e->d_name + "/wchan");
        std::string where;
        std::getline(wchan, where);
        waiting = waiting || where == "wait_for_partner";
      }
      closedir(dir);
      if (waiting) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// True when the process ended within the time; otherwise it is killed.
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

TEST(StopSignalsTest, EndFlyhostWhileItWaitsOnAFifo) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    corvatest::TempDir dir;
    std::string script = dir.path() + "/script.fly";
    ASSERT_TRUE(corvatest::MakeFifo(script));
    pid_t pid = StartFlyhost(dir, script);
    ASSERT_GT(pid, 0);
    if (!BlockedOnFifo(pid, std::chrono::seconds(10))) {
      ADD_FAILURE() << "flyhost never came to wait in the open of the script";
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      continue;
    }
    kill(pid, signal);
    EXPECT_TRUE(EndsWithin(pid, std::chrono::seconds(10)));
  }
}

}  // namespace
