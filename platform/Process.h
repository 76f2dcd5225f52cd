// Starting programs: always with an argument list and never through a
// shell, so no text inside an argument can add a command.
#pragma once

#include <string>
#include <vector>

namespace platform {

// WinExec's substitute: starts argv[0] (an absolute path; no search) with
// the arguments and does not wait for it; its standard input is /dev/null.
// Returns 33 when started (31 or more is success, as for WinExec), 2 when
// the program is missing, 5 when it may not be run, 0 otherwise. The window
// modes of WinExec have no meaning here.
int StartProgram(const std::vector<std::string>& argv);

// Runs argv[0] with input on its standard input and waits at most
// timeoutMs for it to end; one that takes longer is killed. The exit status,
// or -1 when it could not be started, was killed or did not exit normally.
int RunWithInput(const std::vector<std::string>& argv, const std::string& input, int timeoutMs);

}  // namespace platform
