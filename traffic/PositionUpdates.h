#pragma once

class CPacket;

// "@" lines: other pilots' positions.
void handleAT(CPacket* packet);
