// The plug-in's exported entry points.
#pragma once

#include "hostapi/HostTable.h"

extern "C" {
int32_t DLLGetSDKVersion();
int32_t DLLInitPrivate(const void* table, int32_t reference);
int32_t DLLGetReferenceNumber();
int32_t DLLInit(PluginCallbackRecord* callbacks, PluginIdentityRecord* identity);
void DLLKill();
}

// Opens the main window, or raises it when it is open: the "CorvaLink" menu
// item and its key.
void OpenMainWindow();
