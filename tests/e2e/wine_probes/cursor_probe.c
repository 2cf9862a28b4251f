/* How a Win32 implementation shows a cursor made by CreateIconIndirect, in three ways:
 *   destroy   a monochrome mask, and DestroyCursor right after SetCursor made it current:
 *             Windows keeps showing it until the next SetCursor
 *   display   a mask of the display's depth, white where the screen shows through:
 *             Windows takes its white as transparent
 *   mono      a monochrome mask: transparent where it is white, everywhere
 * The cursor is a 32x32 square, opaque red in its left half and clear in its right half,
 * hotspot 3,4; the window covers the screen and never paints. Ends after ten seconds or on
 * any key. */
#include <windows.h>
#include <string.h>

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_TIMER)
        ExitProcess(0);
    if (message == WM_SETCURSOR)
        return TRUE; /* the pointer keeps the shape the probe gave it */
    return DefWindowProcA(window, message, wParam, lParam);
}

/* A bitmap compatible with the screen (or monochrome), filled left and right. */
static HBITMAP Halves(BOOL monochrome, COLORREF left, COLORREF right)
{
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = monochrome ? CreateBitmap(32, 32, 1, 1, NULL) : CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT l = {0, 0, 16, 32}, r = {16, 0, 32, 32};
    HBRUSH a = CreateSolidBrush(left), b = CreateSolidBrush(right);
    FillRect(memory, &l, a);
    FillRect(memory, &r, b);
    DeleteObject(a);
    DeleteObject(b);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return bitmap;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "CursorProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "CursorProbe", "CursorProbe", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN), NULL, NULL, instance, NULL);
    ShowWindow(window, SW_SHOW);
    (void)previous;
    (void)show;

    const BOOL monochrome = strcmp(commandLine, "display") != 0;
    ICONINFO info = {FALSE, 3, 4, NULL, NULL};
    info.hbmMask = Halves(monochrome, RGB(0, 0, 0), RGB(255, 255, 255));
    info.hbmColor = Halves(FALSE, RGB(255, 0, 0), RGB(0, 0, 0));
    HCURSOR cursor = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    SetCursor(cursor);
    if (strcmp(commandLine, "destroy") == 0)
        DestroyCursor(cursor);

    SetTimer(window, 1, 10000, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
