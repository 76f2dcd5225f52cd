// The server's and other clients' control lines.
#pragma once

class CPacket;

void handleER(CPacket* packet);        // "$ER" errors
void handlePI(CPacket* packet);        // "$PI" pings
void handlePO(CPacket* packet);        // "$PO" ping answers
void handleCQ(CPacket* packet);        // "$CQ" client queries
void handleBangBang(CPacket* packet);  // "$!!" removal notice
