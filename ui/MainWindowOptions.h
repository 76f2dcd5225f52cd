// The main window's option controls and the settings they carry.
#pragma once

#include <cstdint>

void FillMainWindowOptions();
void ShowTransponderMode();
// The low-resolution box 'lAIr' is checked.
bool LowResolutionChecked();
// Events of 'mp__', 'idnt', 'iP2P', 'lAIr' and 'vAut'.
void OnOptionEvent(uint32_t control, uint32_t event, uint32_t datum);
