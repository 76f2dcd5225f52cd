// The registry substitute: a small text file "registry" in the user's
// configuration folder, one key a line with its default value:
//   HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\roger.exe =
//   /opt/roger/roger
// Blanks around "=" are dropped; keys compare without regard to case, as the
// registry's do; lines starting with "#" are comments.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The default value of the key. False when the file or the key is missing,
// or when the value with its terminator does not fit maxBytes (refused,
// never cut). A file that cannot be read (but is there) gives why.
bool ReadRegistryDefault(const std::string& key, size_t maxBytes, std::string* value,
                         std::string* why = nullptr);
// The file's path; empty when no configuration folder can be named.
std::string RegistryPath();

}  // namespace platform
