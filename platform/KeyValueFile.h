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
// must not block) or is larger than 64 KiB (such files hold a few lines);
// why then names the file and the reason, e.g. its size and the limit, and
// stays empty for a missing file.
bool ReadKeyValueFile(const std::string& path, std::vector<KeyValue>* entries,
                      std::string* why = nullptr);

}  // namespace platform
