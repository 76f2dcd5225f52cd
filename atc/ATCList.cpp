#include "atc/ATCList.h"

#include "net/Handler.h"

void ClearATCs() {}
void RefreshATCWindow() {}
int32_t OnATCWindowEvent(uint32_t, uint32_t) { return 0; }

void handlePERCENT(CPacket*) {
  RunHandler("handlePERCENT - Corvalink: Exception caught. Notify author.", [] {});
}

void handleDA(CPacket*) {
  RunHandler("handleDA - Corvalink: Exception caught. Notify author.", [] {});
}
