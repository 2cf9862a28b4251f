// The one process-wide state record that every part of the program reads and writes.
#pragma once

#include "display/win32.h"

#include <cstdint>

struct AppState {
    std::uint32_t sprayTimerMs = 100;
    std::int32_t swallowSysCommands = 1;
    std::int32_t mirrorCursor = 0;
    std::int32_t muted = 0;
    std::int32_t slotCount = 0;
    COLORREF* slots = nullptr;
    std::int32_t currentSlot = 0;
    std::int32_t nozzleSize = 0;
    std::int32_t customSlotFilled = 0;
    COLORREF customColors[16]{};
    std::int32_t holdThreshold = 0;
    std::int32_t screenHeight = 0;
    HINSTANCE instance = nullptr;
    std::int32_t screenWidth = 0;
    // Where the display (every monitor, the virtual screen) begins in screen coordinates, whose
    // 0,0 is the primary monitor's top left corner: left of it or above it, the values are negative.
    std::int32_t screenLeft = 0;
    std::int32_t screenTop = 0;
    COLORREF currentColor = 0;
    CHOOSECOLORA colorDialog{};
    HBITMAP snapshotBitmap = nullptr;
    std::int32_t sprayButtonDown = 0;
    std::int32_t digitRepeatCount = 0;
    HDC snapshotDC = nullptr;
    std::int32_t snapshotActive = 0;
    std::int32_t saveOnExit = 0;
    // 1 once LoadSettings has met a settings file that it could not read: a save keeps that
    // file aside instead of writing over it.
    std::int32_t settingsUnread = 0;
    // The display (display/): the display's 16-bit layout, and the surface the program draws
    // on where the system composes (none where it draws on the screen).
    std::int32_t fiveFiveFive = 0;
    HDC surfaceDC = nullptr;
    HBITMAP surfaceBitmap = nullptr;
    HWND surfaceWindow = nullptr;
    // The cursor on screen while a system's own Win32 runs the program (cursor/).
    HCURSOR shownCursor = nullptr;
};

extern AppState appState;
