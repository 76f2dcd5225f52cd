// The own "@" position report, sent every five seconds while connected.
#pragma once

#include "text/CTextString.h"

// Builds and queues the own "@" report, then announces it (the list upkeep).
void handlePositionUpdate();
// The user aircraft's pitch, bank and heading packed into one number
// (10 bits each, in 360/1024 degree steps), as unsigned decimal text.
CTextString PackAttitude();
