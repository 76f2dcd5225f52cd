// The history list of the main window and the two sound alerts.
#pragma once

#include <cstdint>
#include <ctime>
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
// What a history line is, for readers that tell conversations apart (the
// live map): a note of the plug-in, a message heard on the radio, a private
// message to the pilot, one from the server to everyone, or the pilot's own.
enum class TalkKind : char { Note = 'n', Radio = 'r', Private = 'p', Server = 's', Own = 'o' };
struct HistoryLine {
  std::string text;  // as the history list shows it
  TalkKind kind = TalkKind::Note;
  std::string partner;  // a private message's other side (its callsign)
  std::time_t utc = 0;  // when it was shown
};
// ShowMessage of a message of the network or of the pilot, with its kind.
void ShowTalk(TalkKind kind, const std::string& partner, const std::string& text);
// The newest shown lines (at most the history's 200), oldest first, and the
// number of lines shown so far, which grows with every line; any thread.
// When shownSoFar already is that number, lines are left as they are.
void RecentHistory(std::vector<HistoryLine>& lines, uint64_t& shownSoFar);
// Empties the history list (leaving its empty first line) and the copy that
// RecentHistory reads: a new main window shows no line of the last one.
void ClearHistory();
// Back to a fresh load: no sound loaded, no line kept, nothing said once
// (the tests, between cases).
void ResetHistory();
void ShowFatalMemoryError();
void PlayAttentionSound();  // "ATTN.WAV"
void PersonalAlert();       // "MYATTN.WAV", raises the main window when "AutoPopup" is set

extern const char* const kFatalMemoryText;
