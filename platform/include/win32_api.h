// Our implementation of the Win32 subset the program uses, for systems other than Windows.
#pragma once

#include "win32_dwm.h"
#include "win32_gdi.h"
#include "win32_kernel.h"
#include "win32_media.h"
#include "win32_types.h"
#include "win32_user.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// Not a Win32 call: whether these calls stand for a system's own Win32 where ours behaves
// otherwise, as the tests' machine can be told to. The live desktop does not.
BOOL StandsForSystemWin32();
