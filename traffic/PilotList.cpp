#include "traffic/PilotList.h"

CPilotList g_pilotList;

void CPilotList::Clear(bool) {}
