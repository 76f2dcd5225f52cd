#include "traffic/PositionUpdates.h"

#include "net/Handler.h"

void handleAT(CPacket*) {
  RunHandler("****> handleAT - Corvalink: Exception caught.", [] {});
}
