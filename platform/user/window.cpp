// Window classes and windows: the one top-level window over the screen, and the records of
// dialogs that the common dialogs make.
#include "internal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <strings.h>

struct HWND__ {
    std::string className;
    std::string title;
    WNDPROC procedure = nullptr;
    RECT area{};
    bool visible = false;
    bool dialog = false;
    bool placed = false; // a dialog that the program moved, rather than the backend placing it
    bool hasUpdate = false;
    RECT update{};
};

namespace platform {
namespace {

struct WindowClass {
    std::string name;
    WNDPROC procedure;
    ATOM atom;
};

std::vector<WindowClass> classes;
std::vector<std::unique_ptr<HWND__>> windows;
HWND mainWindow = nullptr;
// Stands for a window of another process that FindWindowA found; it takes no messages.
HWND__ foreignWindow;

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

const WindowClass* FindClass(const char* name)
{
    for (const WindowClass& windowClass : classes)
        if (SameName(windowClass.name, name))
            return &windowClass;
    return nullptr;
}

void UniteUpdate(HWND window, const RECT& area)
{
    RECT clipped{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                 std::min<LONG>(area.right, window->area.right - window->area.left),
                 std::min<LONG>(area.bottom, window->area.bottom - window->area.top)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return;
    if (!window->hasUpdate) {
        window->update = clipped;
        window->hasUpdate = true;
        return;
    }
    window->update.left = std::min(window->update.left, clipped.left);
    window->update.top = std::min(window->update.top, clipped.top);
    window->update.right = std::max(window->update.right, clipped.right);
    window->update.bottom = std::max(window->update.bottom, clipped.bottom);
}

void RemoveWindow(HWND window)
{
    if (window == mainWindow) {
        backend::DestroyMainWindow();
        mainWindow = nullptr;
    }
    StopWindowTimers(window);
    std::erase_if(windows, [window](const auto& record) { return record.get() == window; });
    ObjectDeleted(ObjectKind::Window);
}

} // namespace

HWND MainWindow() { return mainWindow; }

RECT WindowArea(HWND window) { return IsOwnWindow(window) ? window->area : RECT{}; }

bool IsOwnWindow(HWND window)
{
    return window && std::any_of(windows.begin(), windows.end(),
                                 [window](const auto& record) { return record.get() == window; });
}

WNDPROC WindowProcedure(HWND window) { return IsOwnWindow(window) ? window->procedure : nullptr; }

void InvalidateWindowArea(HWND window, const RECT& area)
{
    if (IsOwnWindow(window) && window->visible)
        UniteUpdate(window, area);
}

HWND WindowNeedingPaint()
{
    for (const auto& window : windows)
        if (window->visible && window->hasUpdate && window->procedure)
            return window.get();
    return nullptr;
}

HWND CreateDialogWindow(HWND owner, int width, int height)
{
    auto record = std::make_unique<HWND__>();
    record->className = "#32770";
    record->dialog = true;
    // At the owner's top left corner until it is moved, as the system puts a dialog at first.
    const RECT ownerArea = WindowArea(owner);
    record->area = {ownerArea.left, ownerArea.top, ownerArea.left + width, ownerArea.top + height};
    windows.push_back(std::move(record));
    ObjectCreated(ObjectKind::Window);
    return windows.back().get();
}

void DestroyDialogWindow(HWND dialog)
{
    if (IsOwnWindow(dialog))
        RemoveWindow(dialog);
}

const RECT* DialogPlace(HWND dialog) { return IsOwnWindow(dialog) && dialog->placed ? &dialog->area : nullptr; }

const char* WindowTitle(HWND window) { return IsOwnWindow(window) ? window->title.c_str() : ""; }

void ReleaseWindows()
{
    windows.clear();
    classes.clear();
    mainWindow = nullptr;
}

} // namespace platform

using namespace platform;

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (Failing("RegisterClassA") || !windowClass || !windowClass->lpszClassName ||
        !windowClass->lpfnWndProc || FindClass(windowClass->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ATOM atom = static_cast<ATOM>(0xC000 + classes.size());
    classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, atom});
    return atom;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    const WindowClass* windowClass = className ? FindClass(className) : nullptr;
    if (Failing("CreateWindowExA") || !windowClass || mainWindow) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto record = std::make_unique<HWND__>();
    record->className = windowClass->name;
    record->title = windowName ? windowName : "";
    record->procedure = windowClass->procedure;
    record->area = {x, y, x + width, y + height};
    if (!backend::CreateMainWindow(record->className.c_str(), record->title.c_str(), ToBackend(record->area))) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    HWND window = record.get();
    windows.push_back(std::move(record));
    ObjectCreated(ObjectKind::Window);
    mainWindow = window;

    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x,
                         static_cast<LONG>(style), windowName, className, exStyle};
    if (SendMessageA(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window)
{
    if (!IsOwnWindow(window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    if (IsOwnWindow(window))
        RemoveWindow(window);
    return TRUE;
}

BOOL ShowWindow(HWND window, int showCommand)
{
    if (!IsOwnWindow(window))
        return FALSE;
    const bool wasVisible = window->visible;
    window->visible = showCommand != SW_HIDE;
    if (window->visible && !wasVisible && window == mainWindow) {
        backend::ShowMainWindow();
        // A window that appears needs painting as a whole.
        UniteUpdate(window, {0, 0, window->area.right - window->area.left,
                             window->area.bottom - window->area.top});
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window)
{
    if (!IsOwnWindow(window))
        return FALSE;
    if (window->visible && window->hasUpdate && window->procedure)
        SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    for (const auto& window : windows) {
        if (window->dialog)
            continue;
        if (className && !SameName(window->className, className))
            continue;
        if (windowName && !SameName(window->title, windowName))
            continue;
        return window.get();
    }
    if (className && !windowName && backend::OtherWindowExists(className))
        return &foreignWindow;
    return nullptr;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    if (!IsOwnWindow(window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    window->title = text ? text : "";
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    if (!IsOwnWindow(window) || !text || maxCount <= 0)
        return 0;
    const int count = std::min<int>(maxCount - 1, static_cast<int>(window->title.size()));
    window->title.copy(text, static_cast<std::size_t>(count));
    text[count] = '\0';
    return count;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL)
{
    if (!IsOwnWindow(window))
        return FALSE;
    if (rect)
        *rect = window->hasUpdate ? window->update : RECT{0, 0, 0, 0};
    return window->hasUpdate ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL)
{
    if (!IsOwnWindow(window))
        return FALSE;
    InvalidateWindowArea(window, rect ? *rect
                                      : RECT{0, 0, window->area.right - window->area.left,
                                             window->area.bottom - window->area.top});
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    if (!IsOwnWindow(window))
        return FALSE;
    // The update area is kept as its bounding rectangle: validating part of it keeps it whole
    // unless the part covers it.
    if (!rect || (rect->left <= window->update.left && rect->top <= window->update.top &&
                  rect->right >= window->update.right && rect->bottom >= window->update.bottom))
        window->hasUpdate = false;
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (!IsOwnWindow(window) || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *rect = window->area;
    return TRUE;
}

// Dialogs move and size as asked; the main window stays over the screen, where the backend
// keeps it. The stacking order is the backend's.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags)
{
    constexpr UINT keepsItsArea = SWP_NOMOVE | SWP_NOSIZE;
    if (!IsOwnWindow(window) || (window == mainWindow && (flags & keepsItsArea) != keepsItsArea)) {
        SetLastError(window == mainWindow ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RECT& area = window->area;
    if (!(flags & SWP_NOSIZE)) {
        area.right = area.left + std::max(width, 0);
        area.bottom = area.top + std::max(height, 0);
    }
    if (!(flags & SWP_NOMOVE)) {
        area = {x, y, x + (area.right - area.left), y + (area.bottom - area.top)};
        window->placed = true;
    }
    return TRUE;
}
