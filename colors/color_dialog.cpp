#include "colors/color_dialog.h"
#include "app/app_state.h"
#include "colors/slot_ring.h"
#include "display/screen_surface.h"

namespace {

constexpr DWORD colorDialogFlags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;

} // namespace

UINT_PTR CALLBACK ColorDialogHook(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        SetWindowTextA(dialog, colorDialogTitle);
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
