// The user's folders of CorvaLink: its configuration, cache and state. One rule
// for every program of the project (plug-in, flyhost, voice remote); the
// shell scripts follow it too (scripts/setup, checked by
// tests/scripts/user_folders.sh).
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME/corvalink when the variable is an absolute path (a relative
// one is ignored), else ~/.config/corvalink; empty when neither can be named.
std::string ConfigFolder();

// The same rule with $XDG_CACHE_HOME and ~/.cache.
std::string CacheFolder();

// The same rule with $XDG_STATE_HOME and ~/.local/state (flyhost's console
// history).
std::string StateFolder();

}  // namespace platform
