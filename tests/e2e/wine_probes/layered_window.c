/* The other way to show the desktop beneath a full-screen window on a system that composes:
 * a layered window with per-pixel alpha (WS_EX_LAYERED, UpdateLayeredWindow), clear (alpha 0)
 * everywhere but a 40x40 square of red at alpha 128 (premultiplied) at 200,200, so that the
 * system composes the live desktop beneath it. Prints "down X,Y" for every left-button press
 * that reaches it, so that a press on a clear pixel shows whether it goes through to what
 * lies beneath. Ends after fifteen seconds or on any key. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN) {
        printf("down %d,%d\n", (short)LOWORD(lParam), (short)HIWORD(lParam));
        fflush(stdout);
        return 0;
    }
    if (message == WM_KEYDOWN || message == WM_TIMER)
        ExitProcess(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "LayeredProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, "LayeredProbe", "LayeredProbe", WS_POPUP, 0, 0,
                                  width, height, NULL, NULL, instance, NULL);
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    DWORD* bits = NULL;
    HBITMAP content = CreateDIBSection(memory, &info, DIB_RGB_COLORS, (void**)&bits, NULL, 0);
    for (int y = 200; y < 240; ++y)
        for (int x = 200; x < 240; ++x)
            bits[y * width + x] = 0x80800000u;
    HGDIOBJ old = SelectObject(memory, content);
    POINT origin = {0, 0}, source = {0, 0};
    SIZE size = {width, height};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL updated = UpdateLayeredWindow(window, screen, &origin, &size, memory, &source, 0, &blend, ULW_ALPHA);
    printf("UpdateLayeredWindow %d\n", updated);
    fflush(stdout);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    ShowWindow(window, SW_SHOW);
    (void)previous;
    (void)commandLine;
    (void)show;
    (void)content;
    SetTimer(window, 1, 15000, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
