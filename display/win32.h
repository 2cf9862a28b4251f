// The one include that brings the Win32 API in: the system's own on Windows, our platform
// layer everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
// The calls are the system's own (Windows, or a Win32 implementation standing in for it).
inline bool SystemWin32() { return true; }
#else
#include "win32_api.h"
// Our layer's calls, which the tests' machine can make stand for a system's own.
inline bool SystemWin32() { return StandsForSystemWin32() != FALSE; }
#endif
