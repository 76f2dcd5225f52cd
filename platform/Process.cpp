#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// 0 when argv[0] names an absolute path to an executable regular file;
// otherwise WinExec's code for why not.
int CheckProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return 2;
  struct stat st {};
  if (stat(argv[0].c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? 2 : 0;
  if (!S_ISREG(st.st_mode) || access(argv[0].c_str(), X_OK) != 0) return 5;
  return 0;
}

std::vector<char*> ArgumentArray(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* args, int stdinFd, int errorFd) {
  if (dup2(stdinFd, 0) < 0) _exit(127);
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the child has one thread
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  // Nothing of ours (sockets, files) reaches the program.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execv(args[0], args);
  int error = errno;
  if (errorFd >= 0) {
    ssize_t ignored = write(errorFd, &error, sizeof error);
    (void)ignored;
  }
  _exit(127);
}

pid_t WaitFor(pid_t pid, int* status, int flags) {
  pid_t r;
  do r = waitpid(pid, status, flags);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

int StartProgram(const std::vector<std::string>& argv) {
  if (int refused = CheckProgram(argv)) return refused;
  std::vector<char*> args = ArgumentArray(argv);
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int error[2];
  if (devNull < 0) return 0;
  if (pipe2(error, O_CLOEXEC) != 0) {
    close(devNull);
    return 0;
  }
  // Started twice over, so that the program is nobody's child here and
  // never waited for.
  pid_t child = fork();
  if (child == 0) {
    pid_t program = fork();
    if (program != 0) _exit(program < 0 ? 1 : 0);
    ExecChild(args.data(), devNull, error[1]);
  }
  close(error[1]);
  close(devNull);
  int status = 0;
  bool started = child > 0 && WaitFor(child, &status, 0) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
  int code = 0;
  ssize_t n = 0;
  if (started) {
    do n = read(error[0], &code, sizeof code);
    while (n < 0 && errno == EINTR);
  }
  close(error[0]);
  if (!started) return 0;
  if (n == ssize_t(sizeof code)) return code == ENOENT ? 2 : code == EACCES ? 5 : 0;
  return 33;
}

int RunWithInput(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
  if (CheckProgram(argv) != 0) return -1;
  std::vector<char*> args = ArgumentArray(argv);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) ExecChild(args.data(), pair[1], -1);
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return -1;
  }
  // The text is small: it fits the socket's buffer, so this never waits on
  // a program that does not read.
  size_t sent = 0;
  while (sent < input.size()) {
    ssize_t n =
        send(pair[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(pair[0], SHUT_WR);
  close(pair[0]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t done;
  while ((done = WaitFor(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      WaitFor(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (done != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
