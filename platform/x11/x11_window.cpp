// The main window: override-redirect over the screen, taking all keyboard and mouse input.
// It has no background, so the screen keeps showing what lies beneath; on a composited
// desktop it is an ARGB window that starts transparent and holds the paint itself.
#include "x11.h"

#include <strings.h>

namespace x11 {

Window mainWindow = None;

} // namespace x11

namespace backend {

using namespace x11;

bool CreateMainWindow(const char* className, const char* title, Rect area)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (mainWindow || width <= 0 || height <= 0)
        return false;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | ExposureMask;
    unsigned long valueMask = CWOverrideRedirect | CWEventMask;
    if (contentVisual) {
        // A visual other than the root's needs its own colormap and border pixel.
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.colormap = contentColormap;
        valueMask |= CWBackPixel | CWBorderPixel | CWColormap;
    } else {
        attributes.background_pixmap = None;
        valueMask |= CWBackPixmap;
    }
    mainWindow = XCreateWindow(display, root, area.left, area.top, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, contentVisual ? 32 : CopyFromParent, InputOutput,
                               contentVisual ? contentVisual : CopyFromParent, valueMask, &attributes);
    XClassHint classHint{const_cast<char*>(className), const_cast<char*>(className)};
    XSetClassHint(display, mainWindow, &classHint);
    XStoreName(display, mainWindow, title);
    return true;
}

void ShowMainWindow()
{
    if (!mainWindow)
        return;
    // No window manager stands between an override-redirect window and the screen: it is
    // viewable once the map is done, so focus and grab may follow at once.
    XMapRaised(display, mainWindow);
    XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
    // Focus alone can be taken away by a window manager; the grab keeps the keys ours. With
    // owner events our own dialog still gets its keys while it has the focus. The grab ends
    // with our connection, whichever way the process ends.
    XGrabKeyboard(display, mainWindow, True, GrabModeAsync, GrabModeAsync, CurrentTime);
}

void DestroyMainWindow()
{
    if (!mainWindow)
        return;
    XUngrabKeyboard(display, CurrentTime);
    XDestroyWindow(display, mainWindow);
    mainWindow = None;
    XFlush(display);
}

bool OtherWindowExists(const char* className)
{
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (children[i] == mainWindow || IsDialogWindow(children[i]))
            continue;
        XClassHint classHint{};
        // A window that has gone meanwhile has no class: the error is only recorded.
        if (!XGetClassHint(display, children[i], &classHint))
            continue;
        found = classHint.res_class && strcasecmp(classHint.res_class, className) == 0;
        XFree(classHint.res_name);
        XFree(classHint.res_class);
    }
    XFree(children);
    return found;
}

} // namespace backend
