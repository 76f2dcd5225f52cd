// The list of controllers in range and the ATC window.
#pragma once

#include <cstdint>

void ClearATCs();
void RefreshATCWindow();
int32_t OnATCWindowEvent(uint32_t control, uint32_t event);
