/* What a Win32 implementation tells a program that carries Zorbatik's manifest (built in with
 * it) of the system: the version GetVersionExA reports, whether ntdll exports Wine's version,
 * what dwmapi's DwmIsCompositionEnabled answers, the process's DPI awareness and the screen's
 * logical pixels per inch and size. One line each:
 *   version MAJOR.MINOR.BUILD
 *   wine VERSION                          or  wine none (ntdll has no wine_get_version)
 *   composition ENABLED (HRESULT)         or  composition none (no dwmapi)
 *   awareness N                           0 unaware, 1 system, 2 per monitor; -1 not known
 *   dpi LOGPIXELSX screen WIDTHxHEIGHT */
#include <windows.h>
#include <stdio.h>

typedef HRESULT(WINAPI* CompositionQuery)(BOOL*);
typedef const char*(CDECL* WineVersion)(void);
typedef HANDLE(WINAPI* ContextQuery)(void);
typedef int(WINAPI* AwarenessOf)(HANDLE);

int main(void)
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    printf("version %lu.%lu.%lu\n", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);

    WineVersion wine = (WineVersion)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    printf("wine %s\n", wine ? wine() : "none");

    HMODULE dwmapi = LoadLibraryA("dwmapi.dll");
    CompositionQuery query = dwmapi ? (CompositionQuery)(void*)GetProcAddress(dwmapi, "DwmIsCompositionEnabled") : NULL;
    if (query) {
        BOOL enabled = FALSE;
        const HRESULT result = query(&enabled);
        printf("composition %d (%08lx)\n", enabled, (unsigned long)result);
    } else {
        printf("composition none\n");
    }

    HMODULE user32 = LoadLibraryA("user32.dll");
    ContextQuery context = (ContextQuery)(void*)GetProcAddress(user32, "GetThreadDpiAwarenessContext");
    AwarenessOf awareness = (AwarenessOf)(void*)GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext");
    printf("awareness %d\n", context && awareness ? awareness(context()) : -1);

    HDC screen = GetDC(NULL);
    printf("dpi %d screen %dx%d\n", GetDeviceCaps(screen, LOGPIXELSX), GetSystemMetrics(SM_CXSCREEN),
           GetSystemMetrics(SM_CYSCREEN));
    ReleaseDC(NULL, screen);
    return 0;
}
