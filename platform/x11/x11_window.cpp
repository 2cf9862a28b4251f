// The main window over the screen, taking all keyboard and mouse input. It has no background,
// so the screen keeps showing what lies beneath; on a composited desktop it is an ARGB window
// that starts transparent and holds the paint itself. On an X server of its own it is
// override-redirect; on a Wayland session's XWayland it is a managed full-screen window, the
// only kind its compositor gives the keyboard to. While the color dialog is open the window
// has a hole where the dialog lies, so that the dialog shows and takes the mouse however a
// window manager stacks it. Where the keys do not reach it, the user is told and given a way
// out that the mouse reaches.
#include "x11.h"

#include <X11/extensions/shape.h>

#include <X11/Xatom.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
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
// A Wayland compositor gives the keyboard only to a window it manages, and lays every
// override-redirect window above the managed ones, the dialog too: on XWayland the main
// window is a managed window over the screen, and the dialog its transient.
bool onXWayland = false;
bool managedMainWindow = false;
// How the managed window is laid over the screen. Full screen where the compositor shows
// what lies beneath a full-screen window; weston and sway lay black there instead, where the
// desktop must show: weston's is maximized over the screen (no panel takes part of it there),
// and sway's floats at the screen's fixed size (sway tiles what it does not float). Sway, and
// what else its library composes, raises the window the pointer enters and then gives it the
// pointer even where the dialog shows through its hole: there the dialog lies within it.
enum class Placement { FullScreen, Maximized, FixedSize };
Placement placement = Placement::FullScreen;

// The keyboard: wanted while the window is shown and no dialog is open; a managed window is
// taken into account once its window manager has mapped it.
bool keyboardWanted = false;
bool mainMapped = false;
bool grabHeld = false;
// The grab is held and keys come with it: on XWayland the server has only the keys its
// compositor sends, which it does once it has given our window the focus.
bool keysSettled = false;
bool refusalTold = false;
bool checkDue = false;
std::uint32_t lastKeyboardTry = 0;
// Another client's grab (a window manager's key binding, a screenshot tool) is usually short.
constexpr std::uint32_t keyboardRetryMs = 250;
// Keys missing for longer than a compositor takes to activate a new window: the user is
// told and given the way out.
bool keysMissing = false;
std::uint32_t keysMissingSince = 0;
constexpr std::uint32_t wayOutAfterMs = 1500;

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

// Where the focus is not ours: a window manager is asked to activate the managed window, as a
// pager would, and a plain server is told directly.
void AskForFocus()
{
    if (!managedMainWindow) {
        XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
        return;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = mainWindow;
    request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;
    request.xclient.data.l[1] = static_cast<long>(lastInputTime);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

// Keys that have not reached the window for a while: the user is told, and the way out shows
// until they come back.
void NoteKeys(bool reach)
{
    if (reach) {
        if (WayOutShown())
            std::fprintf(stderr, "zorbatik: the keyboard reaches Zorbatik again\n");
        keysMissing = false;
        HideWayOut();
        return;
    }
    if (!keysMissing) {
        keysMissing = true;
        keysMissingSince = Now();
    } else if (Now() - keysMissingSince >= wayOutAfterMs) {
        if (!WayOutShown())
            std::fprintf(stderr, "zorbatik: no key reaches Zorbatik (Escape cannot end it); click \"%s\" at the "
                                 "top right corner of the screen to end it\n",
                         WayOutLabel());
        ShowWayOut();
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
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const bool focused = focus == mainWindow;
    keysSettled = grabHeld && (focused || !onXWayland);
    // Another client's grab takes the keys whatever the focus.
    const bool otherGrab = status == AlreadyGrabbed || status == GrabFrozen;
    NoteKeys(keysSettled || (focused && !otherGrab));
    if (keysSettled)
        return;
    if (!focused)
        AskForFocus();
    if (!grabHeld && !refusalTold) {
        refusalTold = true;
        std::fprintf(stderr,
                     "zorbatik: cannot take the keyboard (%s); keys reach Zorbatik while its window has the "
                     "focus, and the keyboard is tried again every %u ms\n",
                     GrabRefusal(status), keyboardRetryMs);
    }
}

void LetKeyboardGo()
{
    XUngrabKeyboard(display, CurrentTime);
    grabHeld = false;
    keysSettled = false;
    keysMissing = false;
    HideWayOut();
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

bool HasClass(Window window, const char* className)
{
    XClassHint classHint{};
    // A window that has gone meanwhile has no class: the error is only recorded.
    if (!XGetClassHint(display, window, &classHint))
        return false;
    const bool same = classHint.res_class && strcasecmp(classHint.res_class, className) == 0;
    XFree(classHint.res_name);
    XFree(classHint.res_class);
    return same;
}

} // namespace

bool MainWindowManaged() { return managedMainWindow; }

bool DialogWithinMainWindow() { return placement == Placement::FixedSize; }

namespace {

// What a window manager reads to lay the managed main window over the whole screen without a
// frame; the keyboard comes with the activation. A plain window it would place where it likes.
void SetManagerHints(Window window, int width, int height)
{
    auto atom = [](const char* name) { return XInternAtom(display, name, False); };
    if (placement == Placement::FullScreen) {
        const Atom state = atom("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), 1);
    } else if (placement == Placement::Maximized) {
        const Atom states[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
    }
    constexpr long decorations = 2;
    const long motif[5] = {decorations, 0, 0, 0, 0};
    const Atom motifHints = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.width = width;
    size.height = height;
    if (placement == Placement::FixedSize) {
        size.flags |= PMinSize | PMaxSize;
        size.min_width = size.max_width = width;
        size.min_height = size.max_height = height;
    }
    XSetWMNormalHints(display, window, &size);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, window, &hints);
}

} // namespace

Window MakeMainWindow(int width, int height)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = managedMainWindow ? False : True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | ExposureMask | FocusChangeMask | StructureNotifyMask;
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
    if (managedMainWindow)
        SetManagerHints(window, width, height);
    return window;
}

bool IsMainWindow(Window window)
{
    return window != None && (window == mainWindow || window == retired[0] || window == retired[1]);
}

void ShapeMainWindow()
{
    if (!shapeAvailable || !mainWindow)
        return;
    // The shape is set whole in one request: a shape that only passed through the full screen
    // would expose the main window, whose repaint shapes it again. And it is the screen less
    // the holes even without any, never none: one window manager (mutter) keeps honouring
    // the last hole after the shape has been reset to none.
    XRectangle whole{0, 0, static_cast<unsigned short>(screenWidth), static_cast<unsigned short>(screenHeight)};
    Region shape = XCreateRegion();
    XUnionRectWithRegion(&whole, shape, shape);
    const backend::Rect* dialogHole = DialogWithinMainWindow() ? nullptr : DialogArea();
    for (const backend::Rect* hole : {dialogHole, WayOutArea()}) {
        if (!hole)
            continue;
        XRectangle cut{static_cast<short>(hole->left), static_cast<short>(hole->top),
                       static_cast<unsigned short>(hole->right - hole->left),
                       static_cast<unsigned short>(hole->bottom - hole->top)};
        Region area = XCreateRegion();
        XUnionRectWithRegion(&cut, area, area);
        XSubtractRegion(shape, area, shape);
        XDestroyRegion(area);
    }
    // The input shape too: an input-only stand-in has no bounding shape to follow.
    for (int kind : {ShapeBounding, ShapeInput})
        XShapeCombineRegion(display, mainWindow, kind, 0, 0, shape, ShapeSet);
    XDestroyRegion(shape);
}

void FitMainWindow()
{
    if (!mainWindow)
        return;
    XMoveResizeWindow(display, mainWindow, 0, 0, static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight));
    ShapeMainWindow();
}

void ShowMain()
{
    mainMapped = !managedMainWindow;
    XMapRaised(display, mainWindow);
    ShapeMainWindow();
    ShowCursorOn(mainWindow);
    // No window manager stands between an override-redirect window and the screen: it is
    // viewable once the map is done, so focus and grab may follow at once. A managed one
    // takes them once it is mapped.
    if (keyboardWanted && !managedMainWindow) {
        XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
        TakeKeyboard();
    }
}

void NoteMainMapped()
{
    mainMapped = true;
    if (keyboardWanted)
        TakeKeyboard();
}

void WantKeyboard(bool wanted)
{
    keyboardWanted = wanted && shown;
    if (!keyboardWanted) {
        LetKeyboardGo();
        return;
    }
    if (!mainMapped)
        return;
    if (!managedMainWindow)
        XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
    TakeKeyboard();
}

// A key came through the grab: whatever the focus says, the keys reach the window.
void NoteKeyReceived()
{
    if (!grabHeld || keysSettled)
        return;
    keysSettled = true;
    NoteKeys(true);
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
    if (!keyboardWanted || !mainMapped || DisplayLost() || (keysSettled && !checkDue))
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
    onXWayland = ServerIsXWayland();
    managedMainWindow = onXWayland;
    const std::string manager = onXWayland ? ManagerName() : std::string{};
    placement = manager == "Weston WM"    ? Placement::Maximized
                : manager == "wlroots wm" ? Placement::FixedSize
                                          : Placement::FullScreen;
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
    // Top-level windows lie within the frames that window managers put them in (kwin two
    // deep), so the search goes below the root's children; override-redirect ones are those
    // children themselves.
    constexpr int depth = 3;
    std::vector<Window> level{root};
    for (int step = 0; step < depth && !level.empty(); ++step) {
        std::vector<Window> next;
        for (Window parentWindow : level) {
            Window rootReturn = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            // A window that has gone meanwhile has no children: the error is only recorded.
            if (!XQueryTree(display, parentWindow, &rootReturn, &parent, &children, &count))
                continue;
            next.insert(next.end(), children, children + count);
            if (children)
                XFree(children);
        }
        for (Window window : next)
            if (!IsMainWindow(window) && !IsDialogWindow(window) && !IsWayOutWindow(window) &&
                HasClass(window, className))
                return true;
        level = std::move(next);
    }
    return false;
}

} // namespace backend
