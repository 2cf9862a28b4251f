// MainWindowProc: every message of the window, and every character of WM_CHAR, to the row
// that owns it.
#include "app/app_state.h"
#include "app/main_window.h"
#include "colors/color_dialog.h"
#include "colors/settings_file.h"
#include "colors/slot_ring.h"
#include "cursor/spray_cursor.h"
#include "spray/nozzle_stamp.h"
#include "spray/spray_sound.h"

namespace {

// The characters that have a row; every other character, upper case included, does nothing.
constexpr WPARAM charEscape = 0x1B;
constexpr WPARAM charLarger = '+';
constexpr WPARAM charSmaller = '-';
constexpr WPARAM charMirror = 'h';
constexpr WPARAM charCustomSlot = 'l';
constexpr WPARAM charMute = 'm';
constexpr WPARAM charSystemCommands = 'n';
constexpr WPARAM charSave = 's';

LRESULT CreationRow()
{
    if (LoadSettings() == Loaded)
        appState.saveOnExit = 1;
    SelectSlot(appState.currentSlot);
    return 0;
}

LRESULT ExitRow()
{
    if (appState.saveOnExit == 1)
        SaveSettings();
    TerminateProcess(GetCurrentProcess(), exitClosed);
    return 0;
}

LRESULT CharacterRow(HWND window, WPARAM character)
{
    switch (character) {
    case charEscape:
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    case charLarger:
        NextLargerNozzle();
        break;
    case charSmaller:
        NextSmallerNozzle();
        break;
    case charMirror:
        ToggleMirror();
        break;
    case charCustomSlot:
        SelectSlot(customSlotIndex);
        break;
    case charMute:
        ToggleMute();
        break;
    case charSystemCommands:
        appState.swallowSysCommands = appState.swallowSysCommands == 0 ? 1 : 0;
        break;
    case charSave:
        appState.saveOnExit = 1;
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return CreationRow();
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
        return ExitRow();
    // The session may end: the program lets it, and saves as it closes when it does.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        return wParam != FALSE ? ExitRow() : 0;
    case WM_PAINT:
        return PaintFromSnapshot(window, message, wParam, lParam);
    case WM_KEYDOWN:
        DigitKeyDown(wParam);
        return 0;
    case WM_KEYUP:
        DigitKeyUp(wParam);
        return 0;
    case WM_CHAR:
        return CharacterRow(window, wParam);
    case WM_SYSCOMMAND:
        if (appState.swallowSysCommands != 0)
            return 0;
        break;
    case WM_TIMER:
    case WM_MOUSEMOVE:
        SprayStep();
        return 0;
    case WM_LBUTTONDOWN:
        SprayButtonDown(window);
        return 0;
    case WM_LBUTTONUP:
        SprayButtonUp(window);
        return 0;
    case WM_RBUTTONDOWN:
        RunColorDialog(window, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        WheelStep(wParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
