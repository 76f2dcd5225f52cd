// The server's and other clients' control lines.
#pragma once

#include "wire/Texts.h"

void handleER(const wire::ErrorView& line);          // "$ER" errors
void handlePI(const wire::PingView& line);           // "$PI" pings
void handlePO(const wire::PongView& pong);           // "$PO" ping answers
void handleCQ(const wire::ClientQueryView& line);    // "$CQ" client queries
void handleBangBang(const wire::RemovalView& line);  // "$!!" removal notice
