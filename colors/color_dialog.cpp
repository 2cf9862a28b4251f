#include "colors/color_dialog.h"
#include "app/app_state.h"
#include "colors/slot_ring.h"
#include "display/screen_surface.h"

#include <algorithm>

namespace {

constexpr DWORD colorDialogFlags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;

// Centred on the work area of the monitor under the pointer, its top left corner on it.
void CentreOnPointersMonitor(HWND dialog)
{
    POINT pointer{};
    RECT area{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetCursorPos(&pointer) || !GetWindowRect(dialog, &area) ||
        !GetMonitorInfoA(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const LONG left = work.left + std::max<LONG>((work.right - work.left - (area.right - area.left)) / 2, 0);
    const LONG top = work.top + std::max<LONG>((work.bottom - work.top - (area.bottom - area.top)) / 2, 0);
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Wine confines the pointer to a full-screen window in front, with a pointer grab that keeps
// a window manager from moving the dialog, and frees it only where the clip changes once the
// dialog is in front: a clip one row short of the display, on the side away from the pointer,
// then none.
void LetWinesPointerGo()
{
    RECT clip{appState.screenLeft, appState.screenTop, appState.screenLeft + appState.screenWidth,
              appState.screenTop + appState.screenHeight};
    POINT pointer{};
    if (!GetCursorPos(&pointer))
        return;
    if (pointer.y > clip.top)
        ++clip.top;
    else
        --clip.bottom;
    ClipCursor(&clip);
    ClipCursor(nullptr);
}

} // namespace

UINT_PTR CALLBACK ColorDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowTextA(dialog, colorDialogTitle);
        CentreOnPointersMonitor(dialog);
    } else if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && RunsOnWine()) {
        LetWinesPointerGo();
    }
    return 0;
}

void RunColorDialog(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (appState.sprayButtonDown != 0)
        SendMessageA(window, WM_LBUTTONUP, wParam, lParam);

    HDC windowDc = GetScreenSurface(window);
    appState.snapshotDC = CreateCompatibleDC(windowDc);
    appState.snapshotBitmap = CreateCompatibleBitmap(windowDc, appState.screenWidth, appState.screenHeight);
    SelectObject(appState.snapshotDC, appState.snapshotBitmap);
    BitBlt(appState.snapshotDC, 0, 0, appState.screenWidth, appState.screenHeight, windowDc, 0, 0, SRCCOPY);
    ReleaseScreenSurface(window, windowDc);
    appState.snapshotActive = 1;

    appState.colorDialog = {};
    appState.colorDialog.lStructSize = sizeof(CHOOSECOLORA);
    appState.colorDialog.hwndOwner = window;
    appState.colorDialog.rgbResult = appState.currentColor;
    appState.colorDialog.lpCustColors = appState.customColors;
    appState.colorDialog.Flags = colorDialogFlags;
    appState.colorDialog.lpfnHook = ColorDialogHook;
    if (ChooseColorA(&appState.colorDialog)) {
        appState.currentColor = appState.colorDialog.rgbResult;
        StoreSlot(customSlotIndex, appState.currentColor);
        SelectSlot(customSlotIndex);
    } else {
        SelectSlot(appState.currentSlot);
    }

    // The area the dialog covered is repainted while the snapshot still exists.
    UpdateWindow(window);
    DeleteDC(appState.snapshotDC);
    DeleteObject(appState.snapshotBitmap);
    appState.snapshotDC = nullptr;
    appState.snapshotBitmap = nullptr;
    appState.snapshotActive = 0;
}

LRESULT PaintFromSnapshot(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RECT update{};
    if (GetUpdateRect(window, &update, FALSE)) {
        if (appState.snapshotActive != 0) {
            HDC windowDc = GetScreenSurface(window);
            BitBlt(windowDc, update.left, update.top, update.right - update.left, update.bottom - update.top,
                   appState.snapshotDC, update.left, update.top, SRCCOPY);
            ReleaseScreenSurface(window, windowDc);
        } else {
            ShowScreenSurface(window, update);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
