// Read first by every file of the Windows build (-include): the system's
// headers once, before anything of ours, so that their macros named like
// our functions are gone before our headers are read and cannot come back
// (windows.h is read only once). The host's operations SendMessage,
// PlaySound and LoadLibrary would otherwise become SendMessageA and so on in
// some files and not in others. WCHAR is the DirectPlay substitute's
// (char16_t, two bytes as on the wire): the system's is read under another
// name, and so every system header is read here.
#pragma once

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define WCHAR CorvaSystemWCHAR
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// Every other system header the build uses, while WCHAR is renamed.
#include <bcrypt.h>
#include <io.h>
#include <wincrypt.h>
#include <dpapi.h>
#include <wininet.h>
#undef WCHAR

#undef SendMessage
#undef PlaySound
#undef LoadLibrary
#undef GetObject
#undef CreateWindow
#undef DeleteFile
#undef CreateFile
#undef GetMessage
#undef PostMessage
#undef DrawText
#undef MessageBox
#undef Yield
#undef ERROR
#undef IN
#undef OUT
#undef OPTIONAL
#undef interface
#undef near
#undef far
#undef small
