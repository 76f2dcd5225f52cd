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

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

enum class FileRead { kRead, kMissing, kFailed };

// kRead with the content, or kMissing / kFailed with why ("no such file",
// "not a regular file", "too large: N bytes, at most maxBytes", the system's
// reason). Every data file has a limit far above any real one, so that a
// giant in its place is refused before the frame reads it whole. With
// refuseLinks a symbolic link in the file's place is not followed (kFailed).
inline FileRead ReadRegularFile(const std::string& path, std::string* content, std::string* why,
                                size_t maxBytes, bool refuseLinks = false) {
  content->clear();
#ifdef _WIN32
  // No FIFO to wait on here; a link (a reparse point) is looked for first.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (refuseLinks && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *why = "a symbolic link";
    return FileRead::kFailed;
  }
  int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (refuseLinks ? O_NOFOLLOW : 0));
#endif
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
    auto n = read(fd, chunk, sizeof chunk);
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

// True when something (of any kind) is at the path.
inline bool PathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace platform
