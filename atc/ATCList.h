// The list of controllers in range and the ATC window.
#pragma once

#include <cstdint>

class CPacket;

void ClearATCs();
void RefreshATCWindow();
int32_t OnATCWindowEvent(uint32_t control, uint32_t event);
// "%" lines: controllers in range; "#DA": a controller left.
void handlePERCENT(CPacket* packet);
void handleDA(CPacket* packet);
