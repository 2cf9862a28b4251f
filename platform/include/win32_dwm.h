// The desktop window manager's one query that the program makes, through dwmapi.dll loaded at
// run time.
#pragma once

#include "win32_types.h"

HRESULT DwmIsCompositionEnabled(BOOL* enabled);
