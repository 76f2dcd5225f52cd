#include "plugin/History.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "platform/Time.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"

namespace {
constexpr int kMaxMessages = 200;
constexpr int kLineHeight = 12;

int s_attentionSound = 0;
int s_personalSound = 0;

// A copy of the shown lines for readers beside the window (the live map),
// under the history lock.
std::deque<HistoryLine> s_recent;
uint64_t s_shownSoFar = 0;

// The problems ShowMessageOnce has told.
std::mutex s_onceLock;
std::set<std::string> s_toldOnce;

void Show(const char* text, const char* argument, TalkKind kind, const std::string& partner);
}  // namespace

const char* const kFatalMemoryText =
    "CorvaLink : Fatal Memory Allocation Error, Please Close Fly! NOW and free some resources ! ";

int ShowMessage(const char* text, const char* argument) {
  Show(text, argument, TalkKind::Note, std::string());
  return 0;
}

void ShowTalk(TalkKind kind, const std::string& partner, const std::string& text) {
  Show(text.c_str(), nullptr, kind, partner);
}

namespace {
void Show(const char* text, const char* argument, TalkKind kind, const std::string& partner) {
  if (!text) text = "";
  platform::Lock lock(g_mainWindow.historyLock);
  if (HostListGetCount(kMainWindow, mainwin::kHistory) > kMaxMessages)
    HostListDeleteLine(kMainWindow, mainwin::kHistory, 1);
  HostListAddLine(kMainWindow, mainwin::kHistory, kLineHeight);
  int n = HostListGetCount(kMainWindow, mainwin::kHistory);
  if (n == 0) {
    // The window is not open: the message is lost.
    HostListAddLine(kMainWindow, mainwin::kHistory, kLineHeight);
    return;
  }
  char line[260];
  const char* shown = text;
  if (argument) {
    std::snprintf(line, sizeof line, text, argument);
    shown = line;
  }
  // Network text must not reach a terminal's control sequences or bells.
  std::string visible = shown;
  for (char& c : visible)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = kControlPlaceholder;
  HostListSetCell(kMainWindow, mainwin::kHistory, n - 1, 0, visible.c_str());
  if (s_recent.size() >= size_t(kMaxMessages)) s_recent.pop_front();
  std::string who = partner;
  for (char& c : who)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = kControlPlaceholder;
  s_recent.push_back(HistoryLine{visible, kind, std::move(who), platform::Now()});
  ++s_shownSoFar;
  HostListShowLine(kMainWindow, mainwin::kHistory, n - 1);
  HostRefreshControl(kMainWindow, mainwin::kHistory);
}
}  // namespace

bool ShowMessageOnce(const std::string& text) {
  if (HostIsWindowOpen(kMainWindow) == 0) return false;  // lost: may be said again
  {
    std::lock_guard<std::mutex> lock(s_onceLock);
    if (!s_toldOnce.insert(text).second) return false;
  }
  ShowMessage(text.c_str());
  return true;
}

void RecentHistory(std::vector<HistoryLine>& lines, uint64_t& shownSoFar) {
  platform::Lock lock(g_mainWindow.historyLock);
  if (shownSoFar == s_shownSoFar) return;
  lines.assign(s_recent.begin(), s_recent.end());
  shownSoFar = s_shownSoFar;
}

void ClearHistory() {
  platform::Lock lock(g_mainWindow.historyLock);
  HostListClear(kMainWindow, mainwin::kHistory);
  HostListAddLine(kMainWindow, mainwin::kHistory, kLineHeight);
  s_recent.clear();
  ++s_shownSoFar;
}

void ResetHistory() {
  {
    platform::Lock lock(g_mainWindow.historyLock);
    s_recent.clear();
    ++s_shownSoFar;  // a reader's copy is out of date
  }
  {
    std::lock_guard<std::mutex> lock(s_onceLock);
    s_toldOnce.clear();
  }
  s_attentionSound = s_personalSound = 0;
}

void ShowFatalMemoryError() { HostShowAlert(kFatalMemoryText); }

// A handle of 0 plays nothing, so the first alert only loads the sound.
void PlayAttentionSound() {
  if (HostPlaySound(s_attentionSound) == 0) s_attentionSound = HostLoadSound("ATTN.WAV");
}

void PersonalAlert() {
  int32_t popup = 0;
  ReadSettingInt(kKeyAutoPopup, popup);
  if (popup != 0) HostRaiseWindow(kMainWindow);
  if (HostPlaySound(s_personalSound) == 0) s_personalSound = HostLoadSound("MYATTN.WAV");
}
