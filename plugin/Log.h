// The plug-in's log: protocol detail for whoever looks into the plug-in, not
// for the pilot (the history says what a pilot needs). It goes to the host's
// log, which flyhost prints with -v or writes to a file with --log.
#pragma once

#include <string>

// The one logging call; any thread. Control characters show as '?'.
void LogDetail(const std::string& text);
