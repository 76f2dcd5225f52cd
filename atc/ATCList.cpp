#include "atc/ATCList.h"

void ClearATCs() {}
void RefreshATCWindow() {}
int32_t OnATCWindowEvent(uint32_t, uint32_t) { return 0; }
