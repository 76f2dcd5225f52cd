#pragma once

class CPacket;

// "#CV" lines: aircraft type requests and answers.
void handleCV(CPacket* packet);
