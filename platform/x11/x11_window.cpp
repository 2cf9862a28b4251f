// The main window: override-redirect over the screen, taking all keyboard and mouse input.
// It has no background, so the screen keeps showing what lies beneath; on a composited
// desktop it is an ARGB window that starts transparent and holds the paint itself. While the
// color dialog is open the window has a hole where the dialog lies, so that the dialog shows
// and takes the mouse however a window manager stacks it.
#include "x11.h"

#include <X11/extensions/shape.h>

#include <X11/Xatom.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace x11 {

Window mainWindow = None;
Time lastInputTime = CurrentTime;

namespace {

// Main windows that a mode change replaced: input they had queued still counts.
Window retired[2] = {None, None};

std::string windowClass;
std::string windowTitle;
bool shown = false;
bool shapeAvailable = false;
// Weston's X window manager never gives the keyboard to an override-redirect window, and
// its shell lays all of them above every managed window, the dialog too: there the main
// window is a managed window over the screen, and the dialog its transient.
bool managedMainWindow = false;

// The keyboard: wanted while the window is shown and no dialog is open.
bool keyboardWanted = false;
bool grabHeld = false;
bool refusalTold = false;
bool checkDue = false;
std::uint32_t lastKeyboardTry = 0;
// Another client's grab (a window manager's key binding, a screenshot tool) is usually short.
constexpr std::uint32_t keyboardRetryMs = 250;

std::uint32_t Now() { return backend::NowMs(); }

const char* GrabRefusal(int status)
{
    switch (status) {
    case AlreadyGrabbed: return "another program holds it";
    case GrabFrozen: return "another program has frozen it";
    case GrabNotViewable: return "the window is not viewable yet";
    default: return "the server refused";
    }
}

// The grab keeps the keys ours when a window manager moves the focus; with owner events our
// own dialog still gets its keys while it has the focus. While the grab cannot be had, the
// focus brings the keys. The grab ends with our connection, whichever way the process ends.
void TakeKeyboard()
{
    checkDue = false;
    lastKeyboardTry = Now();
    const int status = XGrabKeyboard(display, mainWindow, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    grabHeld = status == GrabSuccess;
    if (grabHeld)
        return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != mainWindow)
        XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
    if (!refusalTold) {
        refusalTold = true;
        std::fprintf(stderr,
                     "zorbatik: cannot take the keyboard (%s); keys reach Zorbatik while its window has the "
                     "focus, and the keyboard is tried again every %u ms\n",
                     GrabRefusal(status), keyboardRetryMs);
    }
}

// The window manager's name, as it names its check window.
std::string ManagerName()
{
    auto windowProperty = [](Window of, const char* name, Atom type, long length, std::string& text) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        const bool read = XGetWindowProperty(display, of, XInternAtom(display, name, False), 0, length, False, type,
                                             &actual, &format, &count, &remaining, &value) == Success &&
                          value && count > 0;
        if (read)
            text.assign(reinterpret_cast<char*>(value), type == XA_WINDOW ? sizeof(Window) : count);
        if (value)
            XFree(value);
        return read;
    };
    std::string check, name;
    if (!windowProperty(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, check))
        return {};
    Window manager = None;
    std::memcpy(&manager, check.data(), sizeof manager);
    windowProperty(manager, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), 64, name);
    return name;
}

} // namespace

bool MainWindowManaged() { return managedMainWindow; }

Window MakeMainWindow(int width, int height)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = managedMainWindow ? False : True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | ExposureMask | FocusChangeMask;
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
    const Window window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        0, contentVisual ? 32 : CopyFromParent, InputOutput,
                                        contentVisual ? contentVisual : CopyFromParent, valueMask, &attributes);
    XClassHint classHint{windowClass.data(), windowClass.data()};
    XSetClassHint(display, window, &classHint);
    XStoreName(display, window, windowTitle.c_str());
    if (managedMainWindow) {
        // Undecorated and maximized over the whole screen (no panel takes part of it there);
        // the keyboard comes with the activation. Not full screen: weston lays black beneath
        // a full-screen window, where the desktop must show; and a plain window it places
        // where it likes.
        const Atom maximized[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                                  XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(maximized), 2);
        constexpr long decorations = 2;
        const long motif[5] = {decorations, 0, 0, 0, 0};
        const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }
    return window;
}

bool IsMainWindow(Window window)
{
    return window != None && (window == mainWindow || window == retired[0] || window == retired[1]);
}

void PunchHole(const backend::Rect* area)
{
    if (!shapeAvailable || !mainWindow)
        return;
    if (!area) {
        for (int kind : {ShapeBounding, ShapeInput})
            XShapeCombineMask(display, mainWindow, kind, 0, 0, None, ShapeSet);
        return;
    }
    XRectangle bands[4];
    const int count = ScreenLess(*area, bands);
    // The input shape too: an input-only stand-in has no bounding shape to follow.
    for (int kind : {ShapeBounding, ShapeInput})
        XShapeCombineRectangles(display, mainWindow, kind, 0, 0, bands, count, ShapeSet, YXBanded);
}

void FitMainWindow()
{
    if (!mainWindow)
        return;
    XMoveResizeWindow(display, mainWindow, 0, 0, static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight));
    PunchHole(DialogArea());
}

void ShowMain()
{
    XMapRaised(display, mainWindow);
    PunchHole(DialogArea());
    ShowCursorOn(mainWindow);
    // No window manager stands between an override-redirect window and the screen: it is
    // viewable once the map is done, so focus and grab may follow at once.
    if (keyboardWanted) {
        XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
        TakeKeyboard();
    }
}

void WantKeyboard(bool wanted)
{
    keyboardWanted = wanted && shown;
    if (!keyboardWanted) {
        XUngrabKeyboard(display, CurrentTime);
        grabHeld = false;
        return;
    }
    XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
    TakeKeyboard();
}

// The focus moved: the grab may have ended with it (its window unmapped, another client's
// grab come and gone), or, without the grab, the keys now go elsewhere.
void NoteFocusChange()
{
    if (keyboardWanted)
        checkDue = true;
}

int KeyboardRetryMs()
{
    if (!keyboardWanted || DisplayLost() || (grabHeld && !checkDue))
        return -1;
    // Never more often than the retry's pace, so that a window manager that sets the focus
    // back each time we take it is not drawn into a storm.
    const auto left = static_cast<std::int32_t>(lastKeyboardTry + keyboardRetryMs - Now());
    return left > 0 ? left : 0;
}

// Grabbing again while we hold the grab changes nothing; if it had ended it is ours again.
void RetryKeyboard()
{
    if (KeyboardRetryMs() == 0)
        TakeKeyboard();
}

// A mode change made a new main window: it takes over the old one's place, cursor, hole and
// keyboard; the old one goes, but its queued input still counts.
void ReplaceMainWindow(Window replacement)
{
    const Window old = mainWindow;
    mainWindow = replacement;
    if (shown)
        ShowMain();
    else
        ShowCursorOn(mainWindow);
    if (old) {
        XDestroyWindow(display, old);
        retired[1] = retired[0];
        retired[0] = old;
    }
}

} // namespace x11

namespace backend {

using namespace x11;

bool CreateMainWindow(const char* className, const char* title, Rect area)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (mainWindow || width <= 0 || height <= 0)
        return false;
    int shapeEvent = 0, shapeError = 0;
    shapeAvailable = XShapeQueryExtension(display, &shapeEvent, &shapeError);
    windowClass = className;
    windowTitle = title;
    managedMainWindow = ManagerName() == "Weston WM";
    // The window covers the screen as it is now, which the program measured just before.
    mainWindow = MakeMainWindow(screenWidth, screenHeight);
    return true;
}

void ShowMainWindow()
{
    if (!mainWindow)
        return;
    shown = true;
    keyboardWanted = !DialogOpen();
    ShowMain();
}

void DestroyMainWindow()
{
    if (!mainWindow)
        return;
    WantKeyboard(false);
    shown = false;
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
        if (IsMainWindow(children[i]) || IsDialogWindow(children[i]))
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
