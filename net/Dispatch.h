#pragma once

// Takes at most one incoming line off the queue and hands it to its handler.
void handleIncomingMessage();
