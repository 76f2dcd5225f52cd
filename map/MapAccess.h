// Who may read and act through the live map: the checks of each request.
#pragma once

#include <string>

namespace livemap {

// A fresh random token of 64 hexadecimal digits.
std::string NewToken();
// Compares in a time that does not depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b);
// The Host header of a request to this computer's own map: the loopback
// address and the map's port, nothing else (a page of another name that was
// made to resolve to 127.0.0.1 sends its own name).
bool IsOwnHost(const std::string& hostHeader, int port);
// A file of the page's folder: a plain name, no folder, no "..", no hidden file.
bool IsPageFileName(const std::string& name);
// The content type of a page file by its ending.
const char* ContentType(const std::string& name);

}  // namespace livemap
