#include "host/app/LineEditor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "host/Completion.h"

namespace flyhost {

namespace {

constexpr int kHistoryLines = 1000;
// What ReadChar hands the editor for an interrupt: Ctrl-C's own character,
// which is also what the terminal sends when it does not make it a signal.
constexpr wchar_t kInterruptChar = 3;
constexpr char kWakeInterrupt = 'c';
char kPromptText[] = "flyhost> ";

// The terminal as it was before the editor took it, for an exit that cannot
// wait for End.
termios g_savedTerminal{};
std::atomic<bool> g_terminalSaved{false};

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The history file is opened anew at each write, without following a link
// and only as a regular file: one put in its place since the start would
// send the write to whatever it names.
void SaveHistory(History* lines, const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  FILE* file = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 ||
      !(file = fdopen(fd, "w"))) {
    close(fd);
    return;
  }
  HistEvent event;
  history(lines, &event, H_SAVE_FP, file);  // readable by the pilot alone
  std::fclose(file);
}

LineEditor* Self(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

}  // namespace

void RestoreTerminalNow() {
  if (g_terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
}

LineEditor::~LineEditor() { End(); }

bool LineEditor::Start(const std::string& historyFile) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) g_terminalSaved = true;
  el_ = el_init("flyhost", stdin, stdout, stderr);
  if (!el_) {
    End();
    return false;
  }
  el_set(el_, EL_CLIENTDATA, this);
  el_set(el_, EL_EDITOR, "emacs");
  el_set(el_, EL_SIGNAL, 1);  // window size, suspend and resume
  el_set(el_, EL_PROMPT, &LineEditor::Prompt);
  el_set(el_, EL_GETCFN, &LineEditor::ReadChar);

  history_ = history_init();
  HistEvent event;
  history(history_, &event, H_SETSIZE, kHistoryLines);
  history(history_, &event, H_SETUNIQUE, 1);
  // Only a regular file (or none yet): a FIFO there would stop the reader.
  struct stat st {};
  bool usable = !historyFile.empty() &&
                (lstat(historyFile.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode));
  if (usable) {
    historyFile_ = historyFile;
    history(history_, &event, H_LOAD, historyFile_.c_str());
  }
  el_set(el_, EL_HIST, history, history_);

  // Wide names: the narrow call copies them and never frees the copies.
  el_wset(el_, EL_ADDFN, L"flyhost-complete", L"complete a command, window, control or item",
          &LineEditor::CompleteKey);
  el_set(el_, EL_BIND, "^I", "flyhost-complete", nullptr);
  el_wset(el_, EL_ADDFN, L"flyhost-cancel", L"cancel the typed line; twice on an empty one, end",
          &LineEditor::CancelKey);
  el_set(el_, EL_BIND, "^C", "flyhost-cancel", nullptr);
  el_set(el_, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_source(el_, nullptr);  // the pilot's own ~/.editrc
  return true;
}

char* LineEditor::Prompt(EditLine*) { return kPromptText; }

bool LineEditor::ReadLine(std::string* line) {
  std::unique_lock lock(mutex_);
  if (!el_ || stopped_) return false;
  reading_ = true;
  emptyInterrupts_ = 0;
  int count = 0;
  const char* text = el_gets(el_, &count);
  reading_ = false;
  if (!text || count <= 0 || stopped_) {
    if (!stopped_) WriteAll("\r\n");  // Ctrl-D: what follows starts on a line of its own
    return false;
  }
  std::string got(text, size_t(count));
  while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
  *line = got;
  return true;
}

void LineEditor::Remember(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos || !KeptInHistory(line)) return;
  std::lock_guard lock(mutex_);
  if (!history_) return;
  HistEvent event;
  history(history_, &event, H_ENTER, line.c_str());
  // Saved at once: a flyhost that is killed keeps what was typed.
  if (!historyFile_.empty()) SaveHistory(history_, historyFile_);
}

int LineEditor::ReadChar(EditLine* el, wchar_t* out) {
  LineEditor* self = Self(el);
  mbstate_t state{};
  while (true) {
    // Output may be printed (and the line drawn again) only while the
    // reader waits here.
    self->mutex_.unlock();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {self->wake_[0], POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    self->mutex_.lock();
    if (self->stopped_) {
      WriteAll("\r\033[K");  // no prompt stays behind
      return 0;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents != 0) {
      char wake[16];
      bool interrupted = false;
      for (ssize_t n; (n = read(self->wake_[0], wake, sizeof wake)) > 0;)
        interrupted = interrupted || std::memchr(wake, kWakeInterrupt, size_t(n)) != nullptr;
      if (interrupted) {
        *out = kInterruptChar;
        return 1;
      }
    }
    if (fds[0].revents == 0) continue;
    char byte = 0;
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    wchar_t wide = 0;
    size_t used = mbrtowc(&wide, &byte, 1, &state);
    if (used == size_t(-2)) continue;  // more bytes of this character to come
    if (used == size_t(-1)) {          // not a character: dropped
      state = mbstate_t{};
      continue;
    }
    *out = used == 0 ? L'\0' : wide;
    if (*out != kInterruptChar) self->emptyInterrupts_ = 0;
    return 1;
  }
}

unsigned char LineEditor::CompleteKey(EditLine* el, int) {
  const LineInfo* info = el_line(el);
  std::string before(info->buffer, size_t(info->cursor - info->buffer));
  Completion found = CompleteLine(before);
  if (found.candidates.empty()) return CC_REFRESH_BEEP;
  std::string typed = before.substr(found.start);
  std::string common =
      found.candidates.size() == 1 ? found.candidates[0] + " " : CommonStart(found.candidates);
  if (common.size() > typed.size()) {
    el_insertstr(el, common.substr(typed.size()).c_str());
    return CC_REFRESH;
  }
  // Nothing more to add: show what may follow, below the line.
  std::string list = "\r\n";
  size_t width = 0;
  for (const std::string& candidate : found.candidates) {
    if (width > 0 && width + candidate.size() + 2 > 78) {
      list += "\r\n";
      width = 0;
    }
    list += candidate + "  ";
    width += candidate.size() + 2;
  }
  WriteAll(list + "\r\n");
  return CC_REDISPLAY;
}

unsigned char LineEditor::CancelKey(EditLine* el, int) {
  LineEditor* self = Self(el);
  const LineInfo* info = el_line(el);
  const int length = int(info->lastchar - info->buffer);
  if (length > 0) {
    self->emptyInterrupts_ = 0;
    el_cursor(el, int(info->lastchar - info->cursor));
    el_deletestr(el, length);
    WriteAll("^C\r\n");
    return CC_REDISPLAY;
  }
  if (++self->emptyInterrupts_ >= 2) return CC_EOF;
  WriteAll("^C\r\n(Ctrl-C again on an empty line, or quit, ends flyhost)\r\n");
  return CC_REDISPLAY;
}

bool LineEditor::Interrupt() {
  if (stopped_ || wake_[1] < 0) return false;
  ssize_t n = write(wake_[1], &kWakeInterrupt, 1);
  return n == 1;
}

void LineEditor::Print(const std::string& text) {
  std::lock_guard lock(mutex_);
  // The line being typed is cleared, the text printed in its place and the
  // line drawn again below it.
  std::string out = reading_ ? "\r\033[K" : "";
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  WriteAll(out + "\r\n");
  if (reading_ && el_) el_set(el_, EL_REFRESH);
}

void LineEditor::Stop() {
  stopped_ = true;
  if (wake_[1] >= 0) {
    ssize_t n = write(wake_[1], "x", 1);
    (void)n;
  }
}

void LineEditor::End() {
  std::lock_guard lock(mutex_);
  if (el_) el_end(el_);  // gives the terminal back as it was
  el_ = nullptr;
  if (history_) history_end(history_);
  history_ = nullptr;
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  RestoreTerminalNow();
  g_terminalSaved = false;
}

}  // namespace flyhost
