#pragma once

class CPacket;

// "#WD" lines: wind layers.
void handleWD(CPacket* packet);
