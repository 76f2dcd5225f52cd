// Incoming lines, to the handler of their prefix, on the host thread.
#pragma once

#include <chrono>

class CPacket;

// The time one frame spends on incoming lines, at most (plus one line).
constexpr std::chrono::microseconds kDispatchBudget{2000};

// Hands the waiting incoming lines, oldest first, to their handlers until
// none waits or the frame's budget is spent.
void handleIncomingMessage();
bool hasMessages();
// The oldest incoming packet (the caller holds the incoming-line lock).
CPacket* getNextMessage();
// Hands one line to its handler by class and prefix.
void DispatchPacket(CPacket* packet);

// The handler of the received lines of one prefix.
using LineHandler = void (*)(CPacket*);
// Puts in the handler of a prefix of the table ("@", "%", "#TM", "$ER", ...);
// false for a prefix the table does not route. Start-up, host thread.
bool SetLineHandler(const char* prefix, LineHandler handler);
