#pragma once

// Runs the main window's command line (dot commands and radio messages).
void ExecuteCommandLine();
