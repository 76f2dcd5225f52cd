#pragma once

// Builds and queues the own "@" report, then the list upkeep steps.
void handlePositionUpdate();
