#include "traffic/ModelMatching.h"

#include "net/Handler.h"

void handleCV(CPacket*) {
  RunHandler("*****> handleCV - Corvalink: Exception caught. Notify author.", [] {});
}
