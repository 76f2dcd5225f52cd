/*
 * Defines the one hook table; its hooks are null until the wiring sets them.
 */
#include "net/Hooks.h"

NetHooks g_netHooks;
