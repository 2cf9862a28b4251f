/* The Win32 peer of the .exe for bench/run: the least a Win32 program under Wine must do to
 * paint what the .exe paints, so the .exe's own cost shows beside Wine's. It covers the
 * virtual screen with a window titled "Zorbatik" (the flood looks for that title), shows a
 * 32-bit copy of the desktop taken before it showed, and while the left button is held blends
 * one 19 x 19 premultiplied stamp onto the copy at the press and at every motion, then shows
 * that area of the copy in the window: the same AlphaBlend of a stamp-sized DIB onto the same
 * surface as the .exe's stamp, with nothing else (no mask loaded, no tint at each stamp, no
 * sound, no timer). The stamp is made anew only when a digit key picks the color of one of
 * the program's first ten slots, so that each lap of the flood sprays a color the last one
 * did not leave there. Escape ends it with 0. On its standard output, which
 * the flood keeps in program.log: "monitors N", "virtual_screen WxH" and "copy_ms T", what
 * the copy of the desktop took, the same BitBlt as the .exe's at its start.
 *
 * Built by bench/run: i686-w64-mingw32-gcc -O2 -static win32_peer.c -lmsimg32 -lgdi32 -luser32 */
#include <windows.h>

#include <math.h>
#include <stdio.h>

enum { stampSize = 19 };

/* The program's first ten slots, as COLORREFs, written as the program's own table is. */
static const COLORREF slotColors[10] = {0x00000000, 0x000000FF, 0x00008000, 0x00800000, 0x00002850,
                                        0x0000FFFF, 0x00800080, 0x000080FF, 0x00FFFFFF, 0x00808080};

static HDC surface;   /* the copy of the desktop, which the window shows */
static HDC stampDc;   /* the stamp: its alpha falling from 255 at the centre to 0 */
static BYTE* stampBits;
static int left, top; /* the virtual screen's top left corner */
static int width, height;
static int held;

/* A memory context holding a 32-bit DIB section of width x height (top-down where height is
 * negative), its pixels in *bits; DeleteDibContext releases both. */
static HDC DibContext(HDC screen, int w, int h, BYTE** bits)
{
    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(screen);
    if (!memory)
        return NULL;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, (void**)bits, NULL, 0);
    if (!bitmap || !SelectObject(memory, bitmap)) {
        DeleteDC(memory);
        if (bitmap)
            DeleteObject(bitmap);
        return NULL;
    }
    return memory;
}

/* The context's bitmap goes after the context, which holds it selected until then. */
static void DeleteDibContext(HDC memory)
{
    if (!memory)
        return;
    HGDIOBJ bitmap = GetCurrentObject(memory, OBJ_BITMAP);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

/* The stamp in the color, premultiplied: each channel scaled by the pixel's alpha. */
static void PaintStamp(COLORREF color)
{
    const double centre = stampSize / 2, reach = stampSize / 2.0;
    for (int y = 0; y < stampSize; ++y)
        for (int x = 0; x < stampSize; ++x) {
            const double falloff = 1 - sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre)) / reach;
            const unsigned alpha = falloff > 0 ? (unsigned)(255 * falloff) : 0;
            BYTE* pixel = stampBits + 4 * (y * stampSize + x);
            pixel[0] = (BYTE)(GetBValue(color) * alpha / 255);
            pixel[1] = (BYTE)(GetGValue(color) * alpha / 255);
            pixel[2] = (BYTE)(GetRValue(color) * alpha / 255);
            pixel[3] = (BYTE)alpha;
        }
}

/* The desktop as it is, in a 32-bit top-down DIB section; NULL where the copy failed. */
static HDC CopyDesktop(HDC screen)
{
    BYTE* bits = NULL;
    HDC memory = DibContext(screen, width, -height, &bits);
    if (memory && !BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY)) {
        DeleteDibContext(memory);
        return NULL;
    }
    return memory;
}

static void Show(HWND window, int x, int y, int w, int h)
{
    HDC windowDc = GetDC(window);
    if (!windowDc)
        return;
    BitBlt(windowDc, x, y, w, h, surface, x, y, SRCCOPY);
    ReleaseDC(window, windowDc);
}

/* At the pointer, in the window's coordinates, which are the copy's. */
static void Stamp(HWND window, LPARAM at)
{
    const int x = (short)LOWORD(at) - stampSize / 2, y = (short)HIWORD(at) - stampSize / 2;
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(surface, x, y, stampSize, stampSize, stampDc, 0, 0, stampSize, stampSize, blend);
    Show(window, x, y, stampSize, stampSize);
}

static LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        RECT update;
        if (GetUpdateRect(window, &update, FALSE))
            Show(window, update.left, update.top, update.right - update.left, update.bottom - update.top);
        break;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_LBUTTONDOWN:
        held = 1;
        Stamp(window, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (held)
            Stamp(window, lParam);
        return 0;
    case WM_LBUTTONUP:
        held = 0;
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            DestroyWindow(window);
        if (wParam >= '0' && wParam <= '9')
            PaintStamp(slotColors[wParam - '0']);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* The window over the virtual screen and its messages, until Escape destroys it: 0, or 1 where
 * it could not be made. */
static int RunWindow(HINSTANCE instance)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = PeerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = "ZorbatikPeer";
    if (!RegisterClassA(&windowClass))
        return 1;
    HWND window = CreateWindowExA(0, "ZorbatikPeer", "Zorbatik", WS_POPUP, left, top, width, height, NULL, NULL,
                                  instance, NULL);
    if (!window)
        return 1;
    ShowWindow(window, SW_SHOW);

    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    (void)show;
    left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HDC screen = GetDC(NULL);
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    surface = screen ? CopyDesktop(screen) : NULL;
    QueryPerformanceCounter(&after);
    printf("monitors %d\nvirtual_screen %dx%d\ncopy_ms %.2f\n", GetSystemMetrics(SM_CMONITORS), width, height,
           (double)(after.QuadPart - before.QuadPart) * 1e3 / (double)frequency.QuadPart);
    fflush(stdout);
    stampDc = screen ? DibContext(screen, stampSize, stampSize, &stampBits) : NULL;
    if (stampDc)
        PaintStamp(slotColors[0]);
    if (screen)
        ReleaseDC(NULL, screen);

    const int exitCode = surface && stampDc ? RunWindow(instance) : 1;
    DeleteDibContext(stampDc);
    DeleteDibContext(surface);
    return exitCode;
}
