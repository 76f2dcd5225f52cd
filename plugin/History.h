// The history list of the main window and the two sound alerts.
#pragma once

#include <string>

// Appends one line to the history; any thread. With an argument the text is
// a format with one %s conversion; without, the text is shown as it stands.
// Control characters (below 32, and 127) show as kControlPlaceholder.
int ShowMessage(const char* text, const char* argument = nullptr);
constexpr char kControlPlaceholder = '?';
// Shows a problem that persists (a missing or refused file) once per run;
// false when it was shown before or the main window is closed.
bool ShowMessageOnce(const std::string& text);
void ShowFatalMemoryError();
void PlayAttentionSound();  // "ATTN.WAV"
void PersonalAlert();       // "MYATTN.WAV", raises the main window when "AutoPopup" is set

extern const char* const kFatalMemoryText;
