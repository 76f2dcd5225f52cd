// The console's line editor (libedit) for a person at a terminal: editing
// keys, history kept between runs, Ctrl-R search, Tab completion. Lines
// printed while a line is typed appear above it and the typed line is drawn
// again below them.
#pragma once

#ifdef _WIN32
#include <cstdio>
// Windows has no libedit: flyhost.exe reads the console as a pipe, a plain
// line at a time (Start refuses, and main reads lines as they come).
#include <string>

namespace flyhost {

class LineEditor {
 public:
  bool Start(const std::string&) { return false; }
  bool ReadLine(std::string*) { return false; }
  void Remember(const std::string&) {}
  void Print(const std::string& text);
  void Stop() {}
  void End() {}
};

inline void LineEditor::Print(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

inline void RestoreTerminalNow() {}

}  // namespace flyhost
#else
#include <histedit.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace flyhost {

class LineEditor {
 public:
  LineEditor() = default;
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Takes over the terminal of standard input and output; false (nothing
  // changed) when it cannot. An empty history file keeps no history.
  bool Start(const std::string& historyFile);
  // On the reader thread: the next line typed; false at end of input
  // (Ctrl-D on an empty line) or after Stop.
  bool ReadLine(std::string* line);
  // On the thread that runs the lines, just before one runs: it goes into
  // the history unless it would keep a secret there (host/Completion.h).
  void Remember(const std::string& line);
  // From any thread: one line (or several, with line breaks) of output.
  void Print(const std::string& text);
  // From any thread but the reader's: ends ReadLine.
  void Stop();
  // From any thread (the signal watcher's Ctrl-C): the typed line is
  // cancelled, as a shell does; on an empty line the first tells how to
  // end, the second ends ReadLine as Ctrl-D does. False when not reading.
  bool Interrupt();
  // After the reader has returned: saves the history, gives the terminal back.
  void End();

 private:
  static int ReadChar(EditLine* el, wchar_t* out);
  static unsigned char CompleteKey(EditLine* el, int key);
  static unsigned char CancelKey(EditLine* el, int key);
  static char* Prompt(EditLine* el);

  std::mutex mutex_;  // held by the reader except while it waits for a key
  EditLine* el_ = nullptr;
  History* history_ = nullptr;
  std::string historyFile_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopped_{false};
  bool reading_ = false;     // a line is being typed (under mutex_)
  int emptyInterrupts_ = 0;  // Ctrl-C in a row on an empty line (the reader's)
};

// Puts the terminal back as it was before Start; for an exit that cannot
// wait for End (from any thread).
void RestoreTerminalNow();

}  // namespace flyhost
#endif
