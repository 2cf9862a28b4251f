// The common color dialog: a dialog record for the hook to title, the backend's dialog
// window, and a modal loop in which the owner still repaints. The hook sees each message
// before the dialog, and a nonzero result keeps the dialog from acting on it: a hook that
// takes the OK or Cancel command for itself keeps the dialog open.
#include "internal.h"

#include <algorithm>

BOOL ChooseColorA(CHOOSECOLORA* chooseColor)
{
    using namespace platform;
    if (!chooseColor || chooseColor->lStructSize != sizeof(CHOOSECOLORA) || !chooseColor->lpCustColors ||
        ((chooseColor->Flags & CC_ENABLEHOOK) && !chooseColor->lpfnHook) || Failing("ChooseColorA")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND dialog = CreateDialogWindow(chooseColor->hwndOwner);
    SetWindowTextA(dialog, "Color");
    if (chooseColor->Flags & CC_ENABLEHOOK)
        chooseColor->lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(chooseColor));
    const COLORREF initial = (chooseColor->Flags & CC_RGBINIT) ? chooseColor->rgbResult : 0;
    const bool fullOpen = chooseColor->Flags & CC_FULLOPEN;
    bool opened = backend::OpenColorDialog(WindowTitle(dialog), initial, chooseColor->lpCustColors, fullOpen);
    backend::Event end{};
    while (opened) {
        end = RunModalLoop(chooseColor->hwndOwner);
        const WPARAM command = end.accepted ? IDOK : IDCANCEL;
        if (!(chooseColor->Flags & CC_ENABLEHOOK) || chooseColor->lpfnHook(dialog, WM_COMMAND, command, 0) == 0)
            break;
        opened = backend::OpenColorDialog(WindowTitle(dialog), end.color, end.customColors, fullOpen);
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
