// Small "key = value" files of the user's configuration folder: one entry a
// line, blanks around both sides dropped, lines starting with "#" and lines
// without "=" skipped.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct KeyValue {
  std::string key, value;
};

// False when the file is missing, is not a regular file (a FIFO in its place
// must not block) or is larger than 64 KiB.
bool ReadKeyValueFile(const std::string& path, std::vector<KeyValue>* entries);

}  // namespace platform
