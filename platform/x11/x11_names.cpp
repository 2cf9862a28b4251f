// Names claimed on the display: each one a selection that a small unmapped window of ours
// owns on the server. The server gives a selection one owner at a time and takes it back
// when the connection ends, however the process ends; the look at the owner and the claim
// are made under one grab of the server, so that of two clients claiming at once exactly one
// gets it.
#include "x11.h"

#include <string>

namespace x11 {
namespace {

Window owner = None;

Atom Selection(const char* name) { return XInternAtom(display, ("_WIN32_NAME_" + std::string(name)).c_str(), False); }

} // namespace

// Another client asking for the selection's content learns that it has none.
bool HandleNameEvent(const XEvent& event)
{
    if (owner == None || event.xany.window != owner)
        return false;
    if (event.type == SelectionRequest) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent refusal{};
        refusal.xselection = {SelectionNotify, 0, True, display, request.requestor, request.selection,
                              request.target, None, request.time};
        XSendEvent(display, request.requestor, False, NoEventMask, &refusal);
    }
    return true;
}

} // namespace x11

namespace backend {

using namespace x11;

bool ClaimName(const char* name)
{
    if (DisplayLost())
        return false;
    if (owner == None)
        owner = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    const Atom selection = Selection(name);
    XGrabServer(display);
    const bool free = XGetSelectionOwner(display, selection) == None;
    if (free)
        XSetSelectionOwner(display, selection, owner, CurrentTime);
    XUngrabServer(display);
    return free && XGetSelectionOwner(display, selection) == owner;
}

void ReleaseName(const char* name)
{
    if (DisplayLost() || owner == None)
        return;
    const Atom selection = Selection(name);
    if (XGetSelectionOwner(display, selection) == owner)
        XSetSelectionOwner(display, selection, None, CurrentTime);
    XFlush(display);
}

} // namespace backend
