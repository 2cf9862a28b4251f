// Start-up: one copy only, the hold threshold, the window class, the display's place, size and
// pixel layout, the window over the whole display (every monitor) and what it shows, and the
// message loop.
#include "app/app_state.h"
#include "app/main_window.h"
#include "display/screen_surface.h"

#include <cstdio>

namespace {

// One copy only. The named mutex is claimed atomically before the window search, so that of
// two copies started at the same moment exactly one runs; the search still finds a copy that
// holds no mutex. The mutex lives as long as the process, which releases it as it ends.
bool AnotherCopyRuns()
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, instanceMutexName);
    return (mutex && GetLastError() == ERROR_ALREADY_EXISTS) || FindWindowA(windowClassName, nullptr);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    appState.instance = instance;

    if (AnotherCopyRuns()) {
        std::fprintf(stderr, "zorbatik: Zorbatik is already running; this copy ends\n");
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), exitAnotherCopy);
        return exitAnotherCopy;
    }

    // A failed query leaves the speed at 0, whose threshold is that of the slowest speed.
    DWORD keyboardSpeed = 0;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &keyboardSpeed, 0))
        PostQuitMessage(quitKeyboardUnknown);
    appState.holdThreshold = HoldThreshold(keyboardSpeed);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = windowClassName;
    if (RegisterClassA(&windowClass) == 0)
        PostQuitMessage(quitStartupFailed);

    HDC screen = GetDC(nullptr);
    if (!screen)
        PostQuitMessage(quitStartupFailed);
    // The whole display is every monitor: the virtual screen, which with one monitor is it.
    appState.screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    appState.screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    appState.screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    appState.screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    LearnPixelLayout(screen);
    if (ReleaseDC(nullptr, screen) == 0)
        PostQuitMessage(quitStartupFailed);

    HWND window = CreateWindowExA(0, windowClassName, windowClassName, WS_POPUP, appState.screenLeft,
                                  appState.screenTop, appState.screenWidth, appState.screenHeight, nullptr, nullptr,
                                  instance, nullptr);
    if (!window)
        PostQuitMessage(quitStartupFailed);
    OpenScreenSurface(window);
    ShowWindow(window, SW_SHOW);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
