// What the program draws on: the screen itself, or, on a system that composes each window from
// a surface of the window's own (and so shows a window that never paints as black), a copy of
// the desktop taken before the window showed, which the window shows and the paint goes into.
// Which one is decided once, at start-up.
#pragma once

#include "display/pixel_layout.h"
#include "display/win32.h"

// Learns, once, which 16-bit layout the display's device-dependent bitmaps keep.
void LearnPixelLayout(HDC screen);
pixel16::Layout PixelLayout16();

// Whether the program runs on Wine: its ntdll exports wine_get_version.
bool RunsOnWine();
// Windows 6.2 and later always compose; 6.0 and 6.1 as dwmapi, loaded at run time, says. Wine,
// whatever version it reports, never shows what lies beneath a window that does not paint:
// for the program it composes.
bool SystemComposes();

// Before the window first shows: on a system that composes, the desktop is copied into the
// surface, which the window shows from then on.
void OpenScreenSurface(HWND window);
// The surface to draw on, for the window or for no window (the whole screen), and its return
// once drawn on, which shows what was drawn.
HDC GetScreenSurface(HWND window);
// A point of the screen where it lies on the surface that GetScreenSurface(nullptr) gave: the
// screen's context takes screen coordinates, the copy begins at the display's top left corner.
POINT OnScreenSurface(HDC surface, POINT screenPoint);
void ReleaseScreenSurface(HWND window, HDC surface);
// Where the window shows the program's surface, shows that area of it again.
void ShowScreenSurface(HWND window, const RECT& area);
