#pragma once

class CPacket;

// "#TM" lines: text messages.
void handleTM(CPacket* packet);
