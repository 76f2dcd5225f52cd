// A file written in a folder of the simulator's root, where neither the
// folder nor the file may be a symbolic link: a link would send the write (or
// the delete) to whatever it points to. The folder is opened without
// following, the file relative to it without following.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/ErrorText.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace platform {

// The process's current folder; empty when it cannot be named.
inline std::string CurrentFolder() {
#ifdef _WIN32
  char cwd[MAX_PATH];
#else
  char cwd[PATH_MAX];
#endif
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

#ifdef _WIN32
// Windows: a link is a reparse point. The folder is checked, then the file
// is opened without following one (FILE_FLAG_OPEN_REPARSE_POINT) and kept
// only when it is a plain file on a disk (GetFileType), never a pipe or a
// device.
inline bool FolderNoFollow(const std::string& folder, std::string* why) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? "missing"
               : "error " + std::to_string(error);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *why = "a symbolic link";
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "not a folder";
    return false;
  }
  return true;
}

inline int CreateInFolder(const std::string& folder, const char* name, std::string* why) {
  if (!FolderNoFollow(folder, why)) {
    *why = "the folder is " + *why;
    return -1;
  }
  std::string path = folder + "\\" + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *why = error == ERROR_ACCESS_DENIED &&
                   (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
                   GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES
               ? "the file is a folder"
               : "the file cannot be opened: error " + std::to_string(error);
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    bool link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    *why = link ? "the file is a symbolic link" : "the file is not a regular file";
    CloseHandle(file);
    return -1;
  }
  if (!SetEndOfFile(file)) {
    *why = "the file cannot be emptied: error " + std::to_string(GetLastError());
    CloseHandle(file);
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), O_WRONLY | O_BINARY);
  if (fd < 0) {
    *why = "the file cannot be opened: " + ErrorText(errno);
    CloseHandle(file);
  }
  return fd;
}

// A link in place of the folder removes nothing; a link in place of the
// file is removed itself (DeleteFile never follows one).
inline void RemoveFromFolder(const std::string& folder, const char* name) {
  std::string why;
  if (FolderNoFollow(folder, &why)) DeleteFileA((folder + "\\" + name).c_str());
}

#else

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

#endif

// CreateInFolder's file as a stream for writing; null with why.
inline std::FILE* CreateStreamInFolder(const std::string& folder, const char* name,
                                       std::string* why) {
  int fd = CreateInFolder(folder, name, why);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    *why = "the file cannot be opened: " + ErrorText(errno);
    close(fd);
  }
  return file;
}

}  // namespace platform
