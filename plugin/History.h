// The history list of the main window and the two sound alerts.
#pragma once

// Appends one line to the history; any thread. With an argument the text is
// a format with one %s conversion; without, the text is shown as it stands.
int ShowMessage(const char* text, const char* argument = nullptr);
void ShowFatalMemoryError();
void PlayAttentionSound();  // "ATTN.WAV"
void PersonalAlert();       // "MYATTN.WAV", raises the main window when "AutoPopup" is set

extern const char* const kFatalMemoryText;
