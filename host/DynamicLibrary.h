// Loading a library at run time: dlopen on POSIX, LoadLibrary on Windows.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace dynlib {

// The file name of a library named name: "lib<name>.so", "<name>.dll".
inline std::string FileName(const std::string& name) {
#ifdef _WIN32
  return name + ".dll";
#else
  return "lib" + name + ".so";
#endif
}

// Null with why when it cannot be loaded.
inline void* Open(const std::string& path, std::string* why = nullptr) {
#ifdef _WIN32
  // No search of other folders for what the library itself needs.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module && why) *why = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && why) {
    const char* text = dlerror();  // NOLINT(concurrency-mt-unsafe): start-up, one thread
    *why = text ? text : "unknown error";
  }
  return library;
#endif
}

inline void* Symbol(void* library, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

inline void Close(void* library) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

}  // namespace dynlib
