// <windows.h> as every *_windows.cpp file includes it: the lean set, without the min and max
// macros, and Winsock 2 first, which must come before it. Only Windows files include this.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <winsock2.h>

// The agent's files::ReplaceFile would turn into the system's ReplaceFileA in files that see
// this macro; the system's call is not used.
#undef ReplaceFile
