// The one include that brings the Win32 API in: the system's own on Windows, our platform
// layer everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
// The calls are the system's own (Windows, or a Win32 implementation standing in for it).
constexpr bool systemWin32 = true;
#else
#include "win32_api.h"
constexpr bool systemWin32 = false;
#endif
