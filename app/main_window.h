// The window procedure of the program's one window, and the start-up that makes it.
#pragma once

#include "display/win32.h"

#include <cstdint>

constexpr const char* windowClassName = "Zorbatik";
// The named mutex that one running copy holds.
constexpr const char* instanceMutexName = "Zorbatik";
constexpr int exitAnotherCopy = 4;
constexpr int exitClosed = 0;
constexpr int quitKeyboardUnknown = 0;
constexpr int quitStartupFailed = 1;
constexpr std::uint32_t holdThresholdDividend = 500;

// The number of digit key-downs that only select, for the platform's repeat speed (0 to 31).
// The slowest speed, 0, cannot divide: it takes the threshold of speed 1.
constexpr std::int32_t HoldThreshold(DWORD keyboardSpeed)
{
    return static_cast<std::int32_t>(holdThresholdDividend / (keyboardSpeed == 0 ? 1 : keyboardSpeed));
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
