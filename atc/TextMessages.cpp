#include "atc/TextMessages.h"

#include "net/Handler.h"

void handleTM(CPacket*) {
  RunHandler("****> handleTM - Corvalink: Exception caught.", [] {});
}
