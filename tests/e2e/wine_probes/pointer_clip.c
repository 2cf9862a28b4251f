/* What holds the pointer while a full-screen window opens a color dialog under a window
 * manager: a popup without a background over the virtual screen, as Zorbatik's, whose right
 * click opens ChooseColor with a hook. Under Wine the pointer is grabbed (confined to the
 * full-screen window in front), and stays so while the dialog is open, so that the window
 * manager cannot move the dialog; GetClipCursor tells nothing of it. The argument says what
 * the hook does once the dialog is in front (WM_ACTIVATE):
 *   keep   nothing
 *   null   ClipCursor(NULL), which leaves the clip as it is and so changes nothing
 *   free   a clip one row short of the virtual screen, then ClipCursor(NULL): as Zorbatik
 * It prints the clip once the window shows and once the hook has acted:
 *   clip shown|hooked L,T R,B
 * Ends when the dialog closes, after thirty seconds, or on any key. */
#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

static const char* mode = "";
static RECT virtualScreen;

static void PrintClip(const char* when)
{
    RECT clip;
    GetClipCursor(&clip);
    printf("clip %s %ld,%ld %ld,%ld\n", when, clip.left, clip.top, clip.right, clip.bottom);
    fflush(stdout);
}

static UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowTextA(dialog, "ClipProbeDialog");
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        if (strcmp(mode, "free") == 0) {
            RECT shorter = virtualScreen;
            ++shorter.top;
            ClipCursor(&shorter);
        }
        if (strcmp(mode, "keep") != 0)
            ClipCursor(NULL);
        PrintClip("hooked");
    }
    (void)lParam;
    return 0;
}

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RBUTTONDOWN) {
        static COLORREF custom[16];
        CHOOSECOLORA choose;
        memset(&choose, 0, sizeof choose);
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = window;
        choose.lpCustColors = custom;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
        choose.lpfnHook = Hook;
        ChooseColorA(&choose);
        ExitProcess(0);
    }
    if (message == WM_TIMER && wParam == 2) {
        KillTimer(window, 2);
        PrintClip("shown");
        return 0;
    }
    if (message == WM_KEYDOWN || message == WM_TIMER)
        ExitProcess(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    mode = commandLine;
    SetRect(&virtualScreen, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "ClipProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "ClipProbe", "ClipProbe", WS_POPUP, virtualScreen.left, virtualScreen.top,
                                  virtualScreen.right - virtualScreen.left, virtualScreen.bottom - virtualScreen.top,
                                  NULL, NULL, instance, NULL);
    ShowWindow(window, SW_SHOW);
    (void)previous;
    (void)show;
    SetTimer(window, 1, 30000, NULL);
    SetTimer(window, 2, 500, NULL);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
