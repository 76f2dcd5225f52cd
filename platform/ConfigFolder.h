// The user's configuration folder of CorvaLink.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME/corvalink (an absolute value only), else
// ~/.config/corvalink; empty when neither can be named.
std::string ConfigFolder();

}  // namespace platform
