#include "display/screen_surface.h"
#include "app/app_state.h"

namespace {

using CompositionQuery = HRESULT(WINAPI*)(BOOL*);

// GetDIBits fills in the format of a bitmap's pixels: the header, then its color masks.
struct PixelFormat {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

} // namespace

void LearnPixelLayout(HDC screen)
{
    if (GetDeviceCaps(screen, BITSPIXEL) != 16)
        return;
    HBITMAP sample = CreateCompatibleBitmap(screen, 1, 1);
    if (!sample)
        return;
    PixelFormat format{};
    format.header.biSize = sizeof(BITMAPINFOHEADER);
    auto* info = reinterpret_cast<BITMAPINFO*>(&format);
    // A first call names the format, a second gives its masks; 16 bits without masks are 5-5-5.
    if (GetDIBits(screen, sample, 0, 1, nullptr, info, DIB_RGB_COLORS) != 0 && format.header.biBitCount == 16) {
        if (format.header.biCompression == BI_RGB)
            appState.fiveFiveFive = 1;
        else if (format.header.biCompression == BI_BITFIELDS &&
                 GetDIBits(screen, sample, 0, 1, nullptr, info, DIB_RGB_COLORS) != 0 && format.masks[0] == 0x7C00 &&
                 format.masks[1] == 0x03E0 && format.masks[2] == 0x001F)
            appState.fiveFiveFive = 1;
    }
    DeleteObject(sample);
}

pixel16::Layout PixelLayout16() { return appState.fiveFiveFive != 0 ? pixel16::rgb555 : pixel16::rgb565; }

bool RunsOnWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool SystemComposes()
{
    if (RunsOnWine())
        return true;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwMajorVersion < 6)
        return false;
    if (version.dwMajorVersion > 6 || version.dwMinorVersion >= 2)
        return true;
    HMODULE dwmapi = LoadLibraryA("dwmapi.dll");
    if (!dwmapi)
        return false;
    const auto query = reinterpret_cast<CompositionQuery>(
        reinterpret_cast<void*>(GetProcAddress(dwmapi, "DwmIsCompositionEnabled")));
    BOOL enabled = FALSE;
    const bool composes = query && SUCCEEDED(query(&enabled)) && enabled;
    FreeLibrary(dwmapi);
    return composes;
}

void OpenScreenSurface(HWND window)
{
    if (!window || !SystemComposes())
        return;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    // 32 bits a pixel whatever the display's depth, so that the copy keeps every bit of the
    // desktop's pixels and the paint blends as it would on the screen.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = appState.screenWidth;
    info.bmiHeader.biHeight = -appState.screenHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC surface = CreateCompatibleDC(screen);
    HBITMAP bitmap = surface ? CreateDIBSection(surface, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    const bool copied = bitmap && SelectObject(surface, bitmap) &&
                        BitBlt(surface, 0, 0, appState.screenWidth, appState.screenHeight, screen, appState.screenLeft,
                               appState.screenTop, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // Without the copy the program draws on the screen, as where the system does not compose.
    if (!copied || !SetBoundsRect(surface, nullptr, DCB_ENABLE | DCB_RESET)) {
        if (surface)
            DeleteDC(surface);
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    // Both live as long as the process, which the system reclaims with everything else.
    appState.surfaceDC = surface;
    appState.surfaceBitmap = bitmap;
    appState.surfaceWindow = window;
}

HDC GetScreenSurface(HWND window) { return appState.surfaceDC ? appState.surfaceDC : GetDC(window); }

POINT OnScreenSurface(HDC surface, POINT screenPoint)
{
    if (!surface || surface != appState.surfaceDC)
        return screenPoint;
    return {screenPoint.x - appState.screenLeft, screenPoint.y - appState.screenTop};
}

void ReleaseScreenSurface(HWND window, HDC surface)
{
    if (!appState.surfaceDC) {
        ReleaseDC(window, surface);
        return;
    }
    // What was drawn since the last return is what the window must show anew.
    RECT drawn{};
    if (GetBoundsRect(surface, &drawn, DCB_RESET) == DCB_SET)
        ShowScreenSurface(appState.surfaceWindow, drawn);
}

void ShowScreenSurface(HWND window, const RECT& area)
{
    if (!appState.surfaceDC)
        return;
    HDC windowDc = GetDC(window);
    if (!windowDc)
        return;
    BitBlt(windowDc, area.left, area.top, area.right - area.left, area.bottom - area.top, appState.surfaceDC,
           area.left, area.top, SRCCOPY);
    ReleaseDC(window, windowDc);
}
