// The common color dialog: a dialog record for the hook to title, the backend's dialog
// window, and a modal loop in which the owner still repaints.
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
    const bool opened = backend::OpenColorDialog(WindowTitle(dialog), initial, chooseColor->lpCustColors);
    const backend::Event end = opened ? RunModalLoop() : backend::Event{};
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
