/* A window over the whole screen with no class background that never paints: Windows (without
 * desktop composition) keeps showing what lay beneath it, and its device context reads those
 * pixels. Prints the pixel at 100,100 as its device context reads it (RRGGBB) half a second
 * after it is shown. Ends after ten seconds or on any key. */
#include <windows.h>
#include <stdio.h>

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == 2) {
        HDC dc = GetDC(window);
        const COLORREF pixel = GetPixel(dc, 100, 100);
        ReleaseDC(window, dc);
        printf("%02X%02X%02X\n", GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
        fflush(stdout);
        KillTimer(window, 2);
        return 0;
    }
    if (message == WM_KEYDOWN || message == WM_TIMER)
        ExitProcess(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "UnpaintedProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "UnpaintedProbe", "UnpaintedProbe", WS_POPUP, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL, NULL, instance,
                                  NULL);
    ShowWindow(window, SW_SHOW);
    (void)previous;
    (void)commandLine;
    (void)show;
    SetTimer(window, 1, 10000, NULL);
    SetTimer(window, 2, 500, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
