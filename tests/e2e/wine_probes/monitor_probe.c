/* Where a Win32 implementation puts the monitors, and how its screen coordinates meet them:
 * the sizes GetSystemMetrics gives, each monitor with its work area, primary flag and pixels
 * per inch, what the screen's device context reads at points of the virtual screen, where a
 * window made over the virtual screen (argument "virtual") or over the primary monitor
 * (anything else) lies, and for each mouse move the pointer in client and screen coordinates.
 * A left click blends nothing but fills a 20x20 square of red on the screen's device context
 * at the pointer. Built with Zorbatik's manifest, so that it is as aware of the scale as
 * zorbatik.exe is. One line each:
 *   metrics screen WxH virtual X,Y WxH monitors N
 *   monitor L,T R,B work L,T R,B primary P dpi D
 *   read X,Y RRGGBB
 *   window L,T R,B
 *   move client X,Y screen X,Y
 *   painted X,Y
 * Ends after twenty seconds or on any key. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

typedef HRESULT(WINAPI* MonitorDpi)(HMONITOR, int, UINT*, UINT*);

static MonitorDpi monitorDpi;

static BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC dc, LPRECT area, LPARAM data)
{
    MONITORINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    UINT dpiX = 0, dpiY = 0;
    if (monitorDpi)
        monitorDpi(monitor, 0, &dpiX, &dpiY);
    printf("monitor %ld,%ld %ld,%ld work %ld,%ld %ld,%ld primary %d dpi %u\n", info.rcMonitor.left,
           info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom, info.rcWork.left, info.rcWork.top,
           info.rcWork.right, info.rcWork.bottom, (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0, dpiX);
    (void)dc;
    (void)area;
    (void)data;
    return TRUE;
}

static void PrintRead(HDC screen, int x, int y)
{
    const COLORREF pixel = GetPixel(screen, x, y);
    printf("read %d,%d %02X%02X%02X\n", x, y, GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
}

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE) {
        POINT pointer;
        GetCursorPos(&pointer);
        printf("move client %d,%d screen %ld,%ld\n", (short)LOWORD(lParam), (short)HIWORD(lParam), pointer.x,
               pointer.y);
        fflush(stdout);
        return 0;
    }
    if (message == WM_LBUTTONDOWN) {
        POINT pointer;
        GetCursorPos(&pointer);
        HDC screen = GetDC(NULL);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT square = {pointer.x - 10, pointer.y - 10, pointer.x + 10, pointer.y + 10};
        FillRect(screen, &square, red);
        DeleteObject(red);
        ReleaseDC(NULL, screen);
        printf("painted %ld,%ld\n", pointer.x, pointer.y);
        fflush(stdout);
        return 0;
    }
    if (message == WM_KEYDOWN || message == WM_TIMER)
        ExitProcess(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    HMODULE shcore = LoadLibraryA("shcore.dll");
    monitorDpi = shcore ? (MonitorDpi)(void*)GetProcAddress(shcore, "GetDpiForMonitor") : NULL;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    printf("metrics screen %dx%d virtual %d,%d %dx%d monitors %d\n", GetSystemMetrics(SM_CXSCREEN),
           GetSystemMetrics(SM_CYSCREEN), left, top, width, height, GetSystemMetrics(SM_CMONITORS));
    EnumDisplayMonitors(NULL, NULL, PrintMonitor, 0);

    /* Before any window of the probe's own lies over them. */
    HDC screen = GetDC(NULL);
    PrintRead(screen, left + 100, top + 100);
    PrintRead(screen, left + width - 100, top + 100);
    PrintRead(screen, 100, 100);
    ReleaseDC(NULL, screen);

    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "MonitorProbe";
    RegisterClassA(&windowClass);
    const int overVirtual = strcmp(commandLine, "virtual") == 0;
    HWND window = overVirtual ? CreateWindowExA(0, "MonitorProbe", "MonitorProbe", WS_POPUP, left, top, width,
                                                height, NULL, NULL, instance, NULL)
                              : CreateWindowExA(0, "MonitorProbe", "MonitorProbe", WS_POPUP, 0, 0,
                                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), NULL,
                                                NULL, instance, NULL);
    ShowWindow(window, SW_SHOW);
    RECT area;
    GetWindowRect(window, &area);
    printf("window %ld,%ld %ld,%ld\n", area.left, area.top, area.right, area.bottom);
    fflush(stdout);
    (void)previous;
    (void)show;
    SetTimer(window, 1, 20000, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
