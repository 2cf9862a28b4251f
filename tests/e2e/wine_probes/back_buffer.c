/* One way to show the desktop beneath a full-screen window on a system that composes each
 * window from its own surface: the desktop is copied into a back buffer before the window is
 * shown, the window shows that buffer wherever it is to be painted, and drawing goes into the
 * buffer, whose changed area (its accumulated bounds) is then copied onto the window.
 * Half a second after it is shown it blends a 40x40 square of red at alpha 128 (premultiplied)
 * into the buffer at 200,200 and presents it; then it prints what its window's device context
 * reads at 220,220 and at 100,100 (RRGGBB), and the bounds it presented. Ends after fifteen
 * seconds or on any key. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static HDC buffer;

static void Present(HWND window, const RECT* area)
{
    HDC dc = GetDC(window);
    BitBlt(dc, area->left, area->top, area->right - area->left, area->bottom - area->top, buffer, area->left,
           area->top, SRCCOPY);
    ReleaseDC(window, dc);
}

static void Stamp(HWND window)
{
    HDC memory = CreateCompatibleDC(buffer);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    DWORD* bits = NULL;
    HBITMAP square = CreateDIBSection(memory, &info, DIB_RGB_COLORS, (void**)&bits, NULL, 0);
    for (int i = 0; i < 40 * 40; ++i)
        bits[i] = 0x80800000u; /* alpha 128, red 128 */
    HGDIOBJ old = SelectObject(memory, square);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetBoundsRect(buffer, NULL, DCB_ENABLE | DCB_RESET);
    AlphaBlend(buffer, 200, 200, 40, 40, memory, 0, 0, 40, 40, blend);
    RECT bounds;
    UINT state = GetBoundsRect(buffer, &bounds, DCB_RESET);
    SelectObject(memory, old);
    DeleteObject(square);
    DeleteDC(memory);
    if (state & DCB_SET)
        Present(window, &bounds);
    printf("bounds %ld,%ld %ld,%ld\n", bounds.left, bounds.top, bounds.right, bounds.bottom);
}

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        RECT update;
        if (GetUpdateRect(window, &update, FALSE))
            Present(window, &update);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_TIMER && wParam == 2) {
        KillTimer(window, 2);
        Stamp(window);
        HDC dc = GetDC(window);
        const COLORREF paint = GetPixel(dc, 220, 220), beside = GetPixel(dc, 100, 100);
        ReleaseDC(window, dc);
        printf("%02X%02X%02X %02X%02X%02X\n", GetRValue(paint), GetGValue(paint), GetBValue(paint),
               GetRValue(beside), GetGValue(beside), GetBValue(beside));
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
    windowClass.lpszClassName = "BackBufferProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "BackBufferProbe", "BackBufferProbe", WS_POPUP, 0, 0, width, height, NULL,
                                  NULL, instance, NULL);
    HDC screen = GetDC(NULL);
    buffer = CreateCompatibleDC(screen);
    SelectObject(buffer, CreateCompatibleBitmap(screen, width, height));
    BitBlt(buffer, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ReleaseDC(NULL, screen);
    ShowWindow(window, SW_SHOW);
    (void)previous;
    (void)commandLine;
    (void)show;
    SetTimer(window, 1, 15000, NULL);
    SetTimer(window, 2, 500, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
