// The list of controllers in range and the ATC window.
#pragma once

#include <cstdint>

#include "wire/Positions.h"

// Discards every controller but UNICOM_CTR in the first place; an ATIS
// asked is no longer awaited.
void ClearATCs();
// The list, the tuned controller and what the window shows, as at load.
void ResetATCList();
// Rebuilds the list of window 'cvTC'; harmless when the window is closed.
void RefreshATCWindow();
// Controllers that come and go only mark the window; the frame calls this
// to rebuild it once when it is open and something changed.
void RefreshATCWindowIfChanged();
int32_t OnATCWindowEvent(uint32_t control, uint32_t event);
// "%" lines: controllers in range; "#DA": a controller left.
void handlePERCENT(const wire::ControllerPositionView& report);
void handleDA(const wire::ControllerLogOffView& line);
// ExpireATCs(), the upkeep step of the own report, is declared in atc/ATC.h.
