// A file written in a folder of the simulator's root, where neither the
// folder nor the file may be a symbolic link: a link would send the write (or
// the delete) to whatever it points to. The folder is opened without
// following, the file relative to it without following.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ErrorText.h"

namespace platform {

// The folder as a descriptor, or -1 with why ("missing", "a symbolic link",
// "not a folder", the system's reason).
inline int OpenFolderNoFollow(const std::string& folder, std::string* why) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  int error = errno;
  struct stat st;
  if (error == ENOENT)
    *why = "missing";
  else if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    *why = "a symbolic link";
  else if (error == ENOTDIR)
    *why = "not a folder";
  else
    *why = ErrorText(error);
  return -1;
}

// Opens name in the folder for writing, emptied, only when it is a regular
// file (made when missing). Never waits: a FIFO in its place is refused.
// -1 with why: "the folder is ..." or "the file is ...".
inline int CreateInFolder(const std::string& folder, const char* name, std::string* why) {
  int dir = OpenFolderNoFollow(folder, why);
  if (dir < 0) {
    *why = "the folder is " + *why;
    return -1;
  }
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
  int error = errno;
  struct stat st;
  if (fd < 0) {
    if (error == ELOOP)
      *why = "the file is a symbolic link";
    else if (error == EISDIR)
      *why = "the file is a folder";
    else if (error == ENXIO)  // a FIFO that nobody reads
      *why = "the file is not a regular file";
    else
      *why = "the file cannot be opened: " + ErrorText(error);
  } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "the file is not a regular file";
    close(fd);
    fd = -1;
  } else if (ftruncate(fd, 0) != 0) {
    *why = "the file cannot be emptied: " + ErrorText(errno);
    close(fd);
    fd = -1;
  }
  close(dir);
  return fd;
}

// Removes name from the folder; a link in place of the folder removes
// nothing, a link in place of the file only the link.
inline void RemoveFromFolder(const std::string& folder, const char* name) {
  std::string why;
  int dir = OpenFolderNoFollow(folder, &why);
  if (dir < 0) return;
  unlinkat(dir, name, 0);
  close(dir);
}

}  // namespace platform
