// Reads a data file whole, but only a regular file. Opening a FIFO for
// reading waits for a writer and reading a device may never end, so the open
// does not wait and the opened file is checked (no gap between check and open).
// Header only: flyhost reads its files the same way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ErrorText.h"

namespace platform {

enum class FileRead { kRead, kMissing, kFailed };

// kRead with the content, or kMissing / kFailed with why ("no such file",
// "not a regular file", "too large: N bytes, at most maxBytes", the system's
// reason). Every data file has a limit far above any real one, so that a
// giant in its place is refused before the frame reads it whole.
inline FileRead ReadRegularFile(const std::string& path, std::string* content, std::string* why,
                                size_t maxBytes) {
  content->clear();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    bool missing = errno == ENOENT;
    *why = missing ? "no such file" : ErrorText(errno);
    return missing ? FileRead::kMissing : FileRead::kFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return FileRead::kFailed;
  }
  if (uint64_t(st.st_size) > maxBytes) {
    close(fd);
    *why = "too large: " + std::to_string(uint64_t(st.st_size)) + " bytes, at most " +
           std::to_string(maxBytes);
    return FileRead::kFailed;
  }
  char chunk[8192];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = ErrorText(errno);
      close(fd);
      content->clear();
      return FileRead::kFailed;
    }
    if (n == 0) break;
    content->append(chunk, size_t(n));
    if (content->size() > maxBytes) {  // grew while being read
      close(fd);
      content->clear();
      *why = "too large: more than " + std::to_string(maxBytes) + " bytes";
      return FileRead::kFailed;
    }
  }
  close(fd);
  why->clear();
  return FileRead::kRead;
}

}  // namespace platform
