#include "net/PositionReport.h"

void handlePositionUpdate() {}
