# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads, for
# std::thread and std::mutex). The libraries scripts/setup built for Windows
# are found under CORVA_WIN32_PREFIX; the .exe tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

if(NOT CORVA_WIN32_PREFIX)
  if("$ENV{XDG_CACHE_HOME}" MATCHES "^/")
    set(CORVA_WIN32_PREFIX "$ENV{XDG_CACHE_HOME}/corvalink/win32")
  else()
    set(CORVA_WIN32_PREFIX "$ENV{HOME}/.cache/corvalink/win32")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${CORVA_WIN32_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${CORVA_WIN32_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No DLL of the compiler's beside ours: its runtime is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Each .exe test under Wine with a prefix and a wineserver of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
