#include "net/Dispatch.h"

void handleIncomingMessage() {}
