// Starting programs on Windows: CreateProcess with a command line quoted
// from the argument list by the rules the C runtime reads it back with, so
// that no text inside an argument becomes another one; never a shell.
#include "platform/Process.h"

#include <windows.h>

namespace platform {

namespace {

bool Absolute(const std::string& path) {
  return (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.rfind("\\\\", 0) == 0;
}

int CheckProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || !Absolute(argv[0])) return 2;
  DWORD attributes = GetFileAttributesA(argv[0].c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 0;
  }
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? 5 : 0;
}

// Backslashes count only before a quote: 2n before one that is part of the
// argument become 2n+1, those before the closing quote are doubled.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + "\"";
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + Quoted(a);
  return line;
}

bool Start(const std::vector<std::string>& argv, HANDLE input, PROCESS_INFORMATION* info,
           DWORD* error) {
  std::string line = CommandLine(argv);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input;
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Only the input handle is inherited (and the standard ones it names).
  BOOL ok = CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, TRUE,
                           CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &start, info);
  *error = ok ? 0 : GetLastError();
  return ok;
}

HANDLE NullInput() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int StartProgram(const std::vector<std::string>& argv) {
  if (int refused = CheckProgram(argv)) return refused;
  HANDLE input = NullInput();
  PROCESS_INFORMATION info{};
  DWORD error = 0;
  bool started = Start(argv, input, &info, &error);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started)
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND  ? 2
           : error == ERROR_ACCESS_DENIED || error == ERROR_BAD_EXE_FORMAT ? 5
                                                                           : 0;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);  // not waited for
  return 33;
}

int RunWithInput(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
  if (CheckProgram(argv) != 0) return -1;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  // The text is small: it fits the pipe's buffer, so this never waits on a
  // program that does not read.
  if (!CreatePipe(&read, &write, &inherit, DWORD(input.size() + 4096))) return -1;
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION info{};
  DWORD error = 0;
  bool started = Start(argv, read, &info, &error);
  CloseHandle(read);
  if (started) {
    DWORD written = 0;
    WriteFile(write, input.data(), DWORD(input.size()), &written, nullptr);
  }
  CloseHandle(write);
  if (!started) return -1;
  CloseHandle(info.hThread);
  int result = -1;
  if (WaitForSingleObject(info.hProcess, DWORD(timeoutMs)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(info.hProcess, &code)) result = int(code);
  } else {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  CloseHandle(info.hProcess);
  return result;
}

}  // namespace platform
