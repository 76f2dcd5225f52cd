// Incoming lines, one per frame, to the handler of their prefix.
#pragma once

class CPacket;

// Takes at most one incoming line off the queue and hands it to its handler.
void handleIncomingMessage();
bool hasMessages();
// The oldest incoming packet (the caller holds the incoming-line lock).
CPacket* getNextMessage();
// Hands one line to its handler by class and prefix.
void DispatchPacket(CPacket* packet);
