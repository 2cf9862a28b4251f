// The one include that brings the Win32 API in: the system's own on Windows, our platform
// layer everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
#else
#include "win32_api.h"
#endif
