#include "weather/Winds.h"

#include "net/Handler.h"

void handleWD(CPacket*) {
  RunHandler("****> handleWD - Corvalink: Exception caught. Notify author.", [] {});
}
