# The Windows build (preset "windows", toolchain cmake/mingw-i686.cmake):
# CorvaLink.dll as the simulator loads it, 32-bit, linked statically so that
# it imports only the system's DLLs, and the tests that run under Wine.
# Included by CMakeLists.txt in place of the native build.

add_compile_options(-Wall -Wextra -Wshadow -Werror=shadow -Wno-unused-parameter
                    -Wno-cast-function-type)
# Doubles as IEEE doubles (SSE2), not in the x87's 80 bits: the fast decimal
# reading of text/Decimal.cpp is exact only when each step rounds to a double
# (a position field like -74710.472984 came out one bit off under x87).
add_compile_options(-msse2 -mfpmath=sse)
# Winsock's getaddrinfo and inet_pton, BCryptGenRandom: Windows Vista and later.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UCOMMON_STATIC _USE_MATH_DEFINES)
# The system's headers first in every file, their clashing macros gone
# (platform/win32/Prelude.h).
add_compile_options(-include ${CMAKE_SOURCE_DIR}/platform/win32/Prelude.h)

find_package(PkgConfig REQUIRED)
pkg_check_modules(COMMONCPP REQUIRED IMPORTED_TARGET commoncpp)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
find_package(Threads REQUIRED)
find_path(HTTPLIB_INCLUDE httplib.h REQUIRED)

# ------------------------------------------------------------ DirectPlay
# Static here: the DLL carries the substitute (Windows has its own
# DirectPlay, which the plug-in does not speak yet), so it exports nothing
# (DPLAY_API is empty) and the DLL only its five entry points.
file(GLOB DPLAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dplay/src/*.cpp)
add_library(dplay STATIC ${DPLAY_SOURCES})
target_include_directories(dplay PUBLIC ${CMAKE_SOURCE_DIR}/dplay/include
                                 PRIVATE ${CMAKE_SOURCE_DIR}/dplay/src ${CMAKE_SOURCE_DIR})
target_link_libraries(dplay PUBLIC PkgConfig::ENET PkgConfig::OPUS Threads::Threads ws2_32
                                   winmm)

# ------------------------------------------------------------ the plug-in
include(${CMAKE_SOURCE_DIR}/cmake/PluginSources.cmake)
# The POSIX back-ends give way to those of platform/win32/.
list(FILTER PLUGIN_SOURCES EXCLUDE REGEX "/platform/posix/")
list(FILTER PLUGIN_SOURCES EXCLUDE REGEX
     "/platform/(ConfigFolder|DataProtect|Process|Registry)\\.cpp$")

add_library(corvalink_objs OBJECT ${PLUGIN_SOURCES})
target_include_directories(corvalink_objs PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/hostapi
                                                 ${HTTPLIB_INCLUDE})
target_link_libraries(corvalink_objs PUBLIC dplay PkgConfig::COMMONCPP Threads::Threads
                                            ws2_32 wininet crypt32 advapi32 bcrypt ssp)

add_library(corvalink_core STATIC $<TARGET_OBJECTS:corvalink_objs>)
target_link_libraries(corvalink_core PUBLIC corvalink_objs)

# CorvaLink.dll: exactly the five entry points, undecorated (frame/CorvaLink.def).
add_library(CorvaLink SHARED $<TARGET_OBJECTS:corvalink_objs> ${CMAKE_SOURCE_DIR}/frame/CorvaLink.def)
set_target_properties(CorvaLink PROPERTIES PREFIX "" OUTPUT_NAME CorvaLink)
target_link_libraries(CorvaLink PRIVATE corvalink_objs)
target_link_options(CorvaLink PRIVATE -Wl,--no-undefined -Wl,--kill-at)

# ------------------------------------------------------------ the host
# flyhost.exe: the same host, loading CorvaLink.dll with LoadLibrary and
# reading its console a line at a time.
find_path(NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/*.cpp)
add_library(flyhost_lib STATIC ${HOST_SOURCES})
target_include_directories(flyhost_lib PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/hostapi
                                              ${NLOHMANN_INCLUDE})
target_link_libraries(flyhost_lib PUBLIC dplay Threads::Threads ws2_32)

add_executable(flyhost ${CMAKE_SOURCE_DIR}/host/app/main.cpp
                       ${CMAKE_SOURCE_DIR}/platform/win32/ConfigFolder.cpp)
target_link_libraries(flyhost PRIVATE flyhost_lib ssp)

# The voice remote substitute, TSRemote.dll beside the plug-in.
add_library(TSRemote SHARED ${CMAKE_SOURCE_DIR}/tsremote/TSRemote.cpp
                            ${CMAKE_SOURCE_DIR}/platform/win32/ConfigFolder.cpp
                            ${CMAKE_SOURCE_DIR}/platform/KeyValueFile.cpp
                            ${CMAKE_SOURCE_DIR}/platform/win32/Process.cpp)
set_target_properties(TSRemote PROPERTIES PREFIX "")
target_include_directories(TSRemote PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(TSRemote PRIVATE Threads::Threads)

include(${CMAKE_SOURCE_DIR}/cmake/FlyhostRoot.cmake)
add_custom_target(flyhost_root ALL DEPENDS ${FLYHOST_ROOT}/.stamp)

# ------------------------------------------------------------ tests
enable_testing()
find_program(CORVA_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
add_test(NAME windows_dll_exports
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/dll_exports.sh ${CORVA_OBJDUMP}
                 $<TARGET_FILE:CorvaLink>)
add_test(NAME windows_dll_exports_selftest
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/dll_exports_selftest.sh
                 ${CORVA_OBJDUMP} ${CMAKE_SOURCE_DIR}/tests/windows/dll_exports.sh)

# The Win32 back-ends of platform/ as a GoogleTest .exe under Wine.
find_package(GTest REQUIRED)
add_executable(test_windows_platform ${CMAKE_SOURCE_DIR}/tests/windows/PlatformTest.cpp)
target_link_libraries(test_windows_platform PRIVATE corvalink_core GTest::gtest_main ssp)
add_test(NAME windows_platform COMMAND test_windows_platform)
set_tests_properties(windows_platform PROPERTIES TIMEOUT 120)

# The unit tests that need nothing of the POSIX test helpers, built and run
# as they are: text/ and wire/ read numbers where long has 32 bits.
foreach(dir text wire)
  file(GLOB unit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  add_executable(test_windows_${dir} ${unit_sources})
  target_link_libraries(test_windows_${dir} PRIVATE corvalink_core GTest::gtest_main GTest::gmock
                                                    ssp)
  add_test(NAME windows_${dir} COMMAND test_windows_${dir})
  set_tests_properties(windows_${dir} PROPERTIES TIMEOUT 120)
endforeach()

# Every e2e script again, with flyhost.exe and CorvaLink.dll under Wine
# against the native line server, web server and peers of the native build
# (CORVA_NATIVE_BUILD, built first by scripts/test), each script in a
# network namespace of its own. The scripts that cannot run under Wine
# (CORVA_WINE_SKIPS):
# - weather_link: Wine shows a Unix symbolic link as the file it names (no
#   reparse point), so there is no link to refuse;
# - meru, meru_flood, meru_migration, meru_twins, meru_west: several MERU
#   peers of one machine on the same ports, but Wine binds a UDP socket of
#   a loopback address to its port on every address (0.0.0.0), so only one
#   peer can hold 6073 or 7463; meru_mixed pairs this one Windows peer, on
#   127.0.0.1, with a Linux one instead (a "#! native-peer").
set(CORVA_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The native build, whose line server and web server the e2e scripts use")
set(CORVA_WINE_SKIPS weather_link meru meru_flood meru_migration meru_twins meru_west)
# The e2e voice handler as a Windows program: TSRemote.dll starts those only.
add_executable(ts_handler ${CMAKE_SOURCE_DIR}/tests/windows/ts_handler.cpp)
file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.fly)
foreach(script ${E2E_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  if(name IN_LIST CORVA_WINE_SKIPS)
    continue()
  endif()
  add_test(NAME wine_e2e_${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/own-namespace.sh
                   bash ${CMAKE_SOURCE_DIR}/tests/e2e/run.sh $<TARGET_FILE:flyhost>
                   $<TARGET_FILE:CorvaLink> ${FLYHOST_ROOT} ${script})
  set_tests_properties(wine_e2e_${name} PROPERTIES TIMEOUT 240 ENVIRONMENT
    "FLYHOST_LAUNCHER=${CMAKE_SOURCE_DIR}/tests/windows/flyhost-wine.sh;VOICE_HANDLER=Z:$<TARGET_FILE:ts_handler>;NATIVE_FLYHOST=${CORVA_NATIVE_BUILD}/flyhost;NATIVE_PLUGIN=${CORVA_NATIVE_BUILD}/CorvaLink.so;LINESERVER=${CORVA_NATIVE_BUILD}/lineserver;HTTPSERVER=${CORVA_NATIVE_BUILD}/httpserver;JOINFLOOD=${CORVA_NATIVE_BUILD}/joinflood")
endforeach()
