// Starts the plug-in on the host library in this process, as the tests do,
// with the main window open.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "host/Host.h"
#include "host/HostApi.h"
#include "frame/EntryPoints.h"

inline PluginCallbackRecord& BenchPlugin() {
  static PluginCallbackRecord callbacks;
  static bool started = false;
  if (started) return callbacks;
  started = true;
  if (chdir(CORVA_ROOT_DIR) != 0) std::abort();
  setenv("XDG_CONFIG_HOME", "/tmp/corvalink-bench-config", 1);
  flyhost::Host::Get().settings.Load("/tmp/corvalink-bench-settings.ini");
  static HostApiTable table;
  flyhost::BuildHostTable(table);
  static PluginIdentityRecord identity;
  DLLInitPrivate(&table, 7);
  DLLInit(&callbacks, &identity);
  reinterpret_cast<MenuSetupCallbackFn>(callbacks.slot[kCbMenuSetup])();
  reinterpret_cast<KeyCallbackFn>(callbacks.slot[kCbKey])(68, 3);
  return callbacks;
}
