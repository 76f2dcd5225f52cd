// The system's side of an HTTP request (platform/http/InternetSession.h):
// libcurl on POSIX (platform/posix/HttpRequest.cpp), WinINet on Windows
// (platform/win32/HttpRequest.cpp). Each defines CHttpFile::SendRequest.
#pragma once

#include <cstddef>

namespace platform {

// The most of an answer's body that is read.
constexpr size_t kHttpBodyLimit = 1024;

// Readies the system's HTTP library once per process; any thread.
void StartHttp();

}  // namespace platform
