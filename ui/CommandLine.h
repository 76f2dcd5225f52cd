#pragma once

#include <string>

// Runs the main window's command line (dot commands and radio messages).
void ExecuteCommandLine();
// Runs one line as the command line runs what is typed into it (the live
// map's message line); true when the field would be cleared afterwards,
// that is when the line went to the connection's commands.
bool RunCommandText(const std::string& line);
