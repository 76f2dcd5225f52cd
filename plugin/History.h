// The history list of the main window and the two sound alerts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends one line to the history; any thread. With an argument the text is
// a format with one %s conversion; without, the text is shown as it stands.
// Control characters (below 32, and 127) show as kControlPlaceholder.
int ShowMessage(const char* text, const char* argument = nullptr);
constexpr char kControlPlaceholder = '?';
// Shows a problem that persists (a missing or refused file) once per run;
// false when it was shown before or the main window is closed.
bool ShowMessageOnce(const std::string& text);
// The newest shown lines (at most the history's 200), oldest first, and the
// number of lines shown so far, which grows with every line; any thread.
// When shownSoFar already is that number, lines are left as they are.
void RecentHistory(std::vector<std::string>& lines, uint64_t& shownSoFar);
void ShowFatalMemoryError();
void PlayAttentionSound();  // "ATTN.WAV"
void PersonalAlert();       // "MYATTN.WAV", raises the main window when "AutoPopup" is set

extern const char* const kFatalMemoryText;
