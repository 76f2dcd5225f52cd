/*
 * Defines the shared plug-in objects; Reset restores the state, never the locks.
 */
#include "plugin/PluginState.h"

CPluginState g_pluginState;
CMainWindow g_mainWindow;
platform::CriticalSection* g_csIncoming = nullptr;
platform::CriticalSection* g_csOutgoing = nullptr;

void CPluginState::Reset() { *this = CPluginState(); }
