// The pilot's connection details, as entered in the connect window.
#pragma once

#include <cstdint>
#include <string>

#include "text/FixedText.h"

struct CIdentity {
  char callsign[15] = "NEWBIE";
  char user[15] = "";
  char password[15] = "";
  char firstName[30] = "";
  char lastName[128] = "";
  char homeBase[10] = "";
  char server[20] = "";  // the chosen server item, "host" or "host:port"
  int32_t autoPopup = 0;

  // Back to the values at load.
  void Reset();
};
extern CIdentity g_identity;

// A line's addressee is the own callsign or everyone ("*", "*P").
bool IsUsOrAll(std::string_view addressee);
