// The substitute's library exports its public face only: these declarations.
// Everything else in it is built hidden (and its export list says the same).
#pragma once

#ifdef _WIN32
#define DPLAY_API  // linked into each program there: nothing to export
#else
#define DPLAY_API __attribute__((visibility("default")))
#endif
