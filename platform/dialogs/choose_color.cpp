// The common color dialog: a dialog record for the hook to title and place, the backend's
// dialog window, and a modal loop in which the owner still repaints. The hook sees each message
// before the dialog, and a nonzero result keeps the dialog from acting on it: a hook that
// takes the OK or Cancel command for itself keeps the dialog open.
#include "internal.h"

#include <algorithm>
#include <optional>

namespace {

// Where the hook moved the dialog, in the backend's coordinates; none leaves it to the backend.
std::optional<backend::Rect> Place(HWND dialog)
{
    const RECT* place = platform::DialogPlace(dialog);
    return place ? std::optional(platform::ToBackend(*place)) : std::nullopt;
}

bool Open(HWND dialog, COLORREF color, const COLORREF customColors[16], bool fullOpen)
{
    const std::optional<backend::Rect> place = Place(dialog);
    return backend::OpenColorDialog(platform::WindowTitle(dialog), color, customColors, fullOpen,
                                    place ? &*place : nullptr);
}

} // namespace

BOOL ChooseColorA(CHOOSECOLORA* chooseColor)
{
    using namespace platform;
    if (!chooseColor || chooseColor->lStructSize != sizeof(CHOOSECOLORA) || !chooseColor->lpCustColors ||
        ((chooseColor->Flags & CC_ENABLEHOOK) && !chooseColor->lpfnHook) || Failing("ChooseColorA")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool fullOpen = chooseColor->Flags & CC_FULLOPEN;
    int width = 0, height = 0;
    if (!backend::ColorDialogSize(fullOpen, width, height)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // The hook's first message comes with the dialog's window at its size, to move it.
    HWND dialog = CreateDialogWindow(chooseColor->hwndOwner, width, height);
    SetWindowTextA(dialog, "Color");
    if (chooseColor->Flags & CC_ENABLEHOOK)
        chooseColor->lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(chooseColor));
    const COLORREF initial = (chooseColor->Flags & CC_RGBINIT) ? chooseColor->rgbResult : 0;
    bool opened = Open(dialog, initial, chooseColor->lpCustColors, fullOpen);
    backend::Event end{};
    while (opened) {
        end = RunModalLoop(chooseColor->hwndOwner);
        const WPARAM command = end.accepted ? IDOK : IDCANCEL;
        if (!(chooseColor->Flags & CC_ENABLEHOOK) || chooseColor->lpfnHook(dialog, WM_COMMAND, command, 0) == 0)
            break;
        opened = Open(dialog, end.color, end.customColors, fullOpen);
    }
    DestroyDialogWindow(dialog);
    if (!opened) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // Custom colors are edited in place, whichever way the dialog ends.
    std::copy(std::begin(end.customColors), std::end(end.customColors), chooseColor->lpCustColors);
    if (!end.accepted)
        return FALSE;
    chooseColor->rgbResult = end.color & 0x00FFFFFF;
    return TRUE;
}
