// The color dialog's window: a window of our own on the same connection, managed by the
// window manager where one runs, so that one event loop serves both; how it is made, hinted,
// placed, kept on the screen, given back when iconified and closed. Its controls are those of
// dialogs/color_dialog_controls.h, drawn by x11_dialog_paint.cpp.
#include "x11.h"
#include "x11_dialog_paint.h"
#include "win32_api.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace x11 {
namespace {

struct Dialog {
    Window window = None;
    // The frame a window manager put it in, watched for moves; the window itself without one.
    Window frame = None;
    backend::Rect area{};
    // The pointer's shape over it where it lies within the main window.
    Cursor cursor = None;
    // The monitor it opened on; where its frame's corner is to lie (the place asked for, or
    // centred on the monitor), and whether it has been seen to lie there.
    backend::Rect monitor{};
    std::optional<backend::Rect> place;
    bool mapped = false;
    bool placed = false;
    dialogs::Layout layout;
    dialogs::ColorDialogState controls;
};

Dialog dialog;
Atom deleteWindow = None;
bool prepared = false;

// The dialog on a monitor: as large as the display's scale asks, as fits the monitor.
dialogs::Layout LayoutFor(const backend::Rect& monitor)
{
    return dialogs::MakeLayout(
        dialogs::FittingScale(DisplayScale(), monitor.right - monitor.left, monitor.bottom - monitor.top));
}

// The dialog's window as a child of the root: the frame a window manager put it in, or itself;
// or itself where it lies within the main window.
Window TopLevel()
{
    Window top = dialog.window;
    for (;;) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
            return None;
        XFree(children);
        if (parent == root || parent == None || parent == mainWindow)
            return top;
        top = parent;
    }
}

// What window managers read to treat the window as the modal dialog it is. It is marked
// transient for the main window only where that is managed: an override-redirect one no
// manager manages, and one (weston's) fails on such a hint. Besides: a dialog, kept above, out
// of task bars, its frame with a title and a close button but no minimize or maximize, and the
// time of the click that opened it, so that focus-stealing prevention lets it have the focus.
void SetManagerHints()
{
    auto atom = [](const char* name) { return XInternAtom(display, name, False); };
    const Atom type = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, dialog.window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    const Atom states[] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
                           atom("_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(display, dialog.window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 3);
    // The Motif window manager hints: which functions and decorations the frame offers.
    constexpr long functionsAndDecorations = 1 | 2, move = 4, close = 32, border = 2, titleBar = 8, menu = 16;
    const long motif[5] = {functionsAndDecorations, move | close, border | titleBar | menu, 0, 0};
    const Atom motifHints = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display, dialog.window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, dialog.window, &hints);
    if (lastInputTime != CurrentTime) {
        const long time = static_cast<long>(lastInputTime);
        XChangeProperty(display, dialog.window, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
    }
}

// The monitor the pointer is on, or the whole screen where RandR names none.
backend::Rect MonitorUnderPointer()
{
    const backend::Rect whole{0, 0, screenWidth, screenHeight};
    Window rootReturn = None, child = None;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned buttons = 0;
    if (!XQueryPointer(display, root, &rootReturn, &child, &px, &py, &wx, &wy, &buttons))
        return whole;
    int event = 0, error = 0, count = 0;
    if (!XRRQueryExtension(display, &event, &error))
        return whole;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    backend::Rect found = whole;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height) {
            found = {m.x, m.y, m.x + m.width, m.y + m.height};
            break;
        }
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    // Within the screen as it is now.
    found = {std::max(found.left, 0), std::max(found.top, 0), std::min(found.right, screenWidth),
             std::min(found.bottom, screenHeight)};
    return found.left < found.right && found.top < found.bottom ? found : whole;
}

// The frame's corner moves there. The dialog's gravity is north-west, so a window manager
// puts its frame's corner where the dialog asks to be; without one there is no frame.
void MoveFrameTo(int left, int top) { XMoveWindow(display, dialog.window, left, top); }

} // namespace

// Where the dialog lies on the screen, frame included: screen writes stay off it, and the
// main window has a hole there. Window managers stack their frames in their own ways, some
// below every override-redirect window whatever is asked; through the hole the dialog shows
// and takes the mouse wherever it is stacked.
void NoteDialogArea()
{
    if (!dialog.window)
        return;
    const Window top = TopLevel();
    if (top != None && top != dialog.frame) {
        dialog.frame = top;
        if (top != dialog.window)
            XSelectInput(display, top, StructureNotifyMask);
    }
    Window rootReturn = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (top == None || !XGetGeometry(display, top, &rootReturn, &x, &y, &width, &height, &border, &depth))
        return;
    dialog.area = {x, y, x + static_cast<int>(width + 2 * border), y + static_cast<int>(height + 2 * border)};
    KeepWritesOff(&dialog.area);
    ShapeMainWindow();
}

bool DialogOpen() { return dialog.window != None; }

bool PrepareDialog()
{
    if (prepared || dialog.window)
        return false;
    prepared = true;
    PrepareDialogPaint(LayoutFor(MonitorUnderPointer()));
    return true;
}

const backend::Rect* DialogArea() { return dialog.window ? &dialog.area : nullptr; }

void KeepDialogOnScreen()
{
    if (!dialog.window)
        return;
    const int width = dialog.area.right - dialog.area.left, height = dialog.area.bottom - dialog.area.top;
    const int left = std::clamp(dialog.area.left, 0, std::max(screenWidth - width, 0));
    const int top = std::clamp(dialog.area.top, 0, std::max(screenHeight - height, 0));
    if (left != dialog.area.left || top != dialog.area.top)
        MoveFrameTo(left, top);
}

namespace {

void Release()
{
    if (dialog.frame != None && dialog.frame != dialog.window)
        XSelectInput(display, dialog.frame, NoEventMask);
    StopDialogPaint();
    if (dialog.cursor)
        XFreeCursor(display, dialog.cursor);
    // Withdrawn first, as a window manager expects to be told: weston keeps showing a managed
    // window that is destroyed while mapped.
    XWithdrawWindow(display, dialog.window, DefaultScreen(display));
    XDestroyWindow(display, dialog.window);
    dialog = {};
    KeepWritesOff(nullptr);
}

// The main window repaints what the dialog covered before the close is told.
void Close(bool accepted)
{
    NoteDialogArea();
    backend::Event uncovered{exposeEvent};
    uncovered.area = dialog.area;
    backend::Event closed{backend::EventType::DialogClosed};
    closed.accepted = accepted;
    closed.color = dialog.controls.color;
    std::copy(dialog.controls.custom.begin(), dialog.controls.custom.end(), closed.customColors);

    Release();
    ShapeMainWindow();
    XRaiseWindow(display, mainWindow);
    WantKeyboard(true);
    QueueEvent(uncovered);
    QueueEvent(closed);
}

void Follow(dialogs::Outcome outcome)
{
    switch (outcome) {
    case dialogs::Outcome::Changed: PaintDialog(dialog.controls); break;
    case dialogs::Outcome::Accepted: Close(true); break;
    case dialogs::Outcome::Cancelled: Close(false); break;
    case dialogs::Outcome::Unchanged: break;
    }
}

void KeyPressed(XKeyEvent& key)
{
    dialogs::KeyInput input;
    input.virtualKey = VirtualKeyOf(key, input.character);
    input.shift = (key.state & ShiftMask) != 0;
    input.control = (key.state & ControlMask) != 0;
    input.alt = (key.state & Mod1Mask) != 0;
    Follow(dialogs::PressKey(dialog.controls, input));
}

// Where the dialog's frame (of the size) is to lie: at the place asked for, else centred on the
// monitor it opens on; wholly on the screen, or on that monitor.
std::pair<int, int> FramePosition(int width, int height)
{
    if (dialog.place)
        return {std::clamp(dialog.place->left, 0, std::max(screenWidth - width, 0)),
                std::clamp(dialog.place->top, 0, std::max(screenHeight - height, 0))};
    const backend::Rect& monitor = dialog.monitor;
    return {std::clamp((monitor.left + monitor.right - width) / 2, monitor.left,
                       std::max(monitor.right - width, monitor.left)),
            std::clamp((monitor.top + monitor.bottom - height) / 2, monitor.top,
                       std::max(monitor.bottom - height, monitor.top))};
}

// A window manager that put the frame elsewhere is asked once to move it there, as soon as the
// frame is known (one not yet fitted around the dialog says nothing of where it will be).
void PlaceFrame()
{
    const int width = dialog.area.right - dialog.area.left, height = dialog.area.bottom - dialog.area.top;
    if (dialog.placed || width < dialog.layout.width || height < dialog.layout.height)
        return;
    dialog.placed = true;
    const auto [left, top] = FramePosition(width, height);
    if (std::abs(left - dialog.area.left) > 1 || std::abs(top - dialog.area.top) > 1)
        MoveFrameTo(left, top);
}

// Asks the window manager, as an application does, to show the dialog and give it the focus:
// the way back from an iconify that leaves the window mapped, as "show the desktop" does.
void AskToActivate()
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = dialog.window;
    request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1; // from an application
    request.xclient.data.l[1] = static_cast<long>(lastInputTime);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

// A window manager that iconified the dialog anyway (a key binding, another client's request)
// is asked to show it again: an iconified modal dialog would leave the program deaf. Mapping
// it asks a manager that unmapped it; one that hid it, still mapped, is asked to activate it.
void NoteState()
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, dialog.window, wmState, 0, 2, False, wmState, &type, &format, &count, &remaining,
                           &value) != Success)
        return;
    const bool iconic = value && format == 32 && count >= 1 && reinterpret_cast<long*>(value)[0] == IconicState;
    if (value)
        XFree(value);
    if (!iconic)
        return;
    XMapRaised(display, dialog.window);
    AskToActivate();
}

// A top-level window for the window manager to frame; or, where the compositor would give the
// pointer to the main window over it, a child of the main window in the screen's own depth,
// with the usual arrow for the pointer instead of the spray can.
Window MakeDialogWindow(int x, int y)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            StructureNotifyMask | PropertyChangeMask;
    unsigned long mask = CWEventMask;
    Window parent = root;
    if (DialogWithinMainWindow()) {
        parent = mainWindow;
        dialog.cursor = XCreateFontCursor(display, XC_left_ptr);
        attributes.cursor = dialog.cursor;
        attributes.border_pixel = 0;
        attributes.colormap = DefaultColormap(display, screen);
        mask |= CWCursor | CWBorderPixel | CWColormap;
    }
    return XCreateWindow(display, parent, x, y, static_cast<unsigned>(dialog.layout.width),
                         static_cast<unsigned>(dialog.layout.height), 0, DefaultDepth(display, screen), InputOutput,
                         DefaultVisual(display, screen), mask, &attributes);
}

} // namespace

bool IsDialogWindow(Window window)
{
    return window != None && (window == dialog.window || window == dialog.frame);
}

void HandleDialogEvent(XEvent& event)
{
    // Of the frame only its moves matter.
    if (event.xany.window != dialog.window) {
        if (event.type == ConfigureNotify) {
            NoteDialogArea();
            PlaceFrame();
        }
        return;
    }
    switch (event.type) {
    case MapNotify:
        XSetInputFocus(display, dialog.window, RevertToParent, CurrentTime);
        dialog.mapped = true;
        NoteDialogArea();
        PlaceFrame();
        break;
    case ConfigureNotify:
    case ReparentNotify:
        NoteDialogArea();
        if (dialog.mapped)
            PlaceFrame();
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XInternAtom(display, "WM_STATE", False))
            NoteState();
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
            Follow(dialogs::PressMouse(dialog.controls, dialog.layout, event.xbutton.x, event.xbutton.y));
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            Follow(dialogs::ReleaseMouse(dialog.controls, dialog.layout, event.xbutton.x, event.xbutton.y));
        break;
    case MotionNotify:
        Follow(dialogs::MoveMouse(dialog.controls, dialog.layout, event.xmotion.x, event.xmotion.y));
        break;
    case KeyPress:
        KeyPressed(event.xkey);
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            Close(false);
        break;
    default:
        break;
    }
}

namespace {

// Unmapped, where its frame is to lie.
void MakeWindow()
{
    const int width = dialog.layout.width, height = dialog.layout.height;
    const auto [x, y] = FramePosition(width, height);
    dialog.window = MakeDialogWindow(x, y);
    dialog.area = {x, y, x + width, y + height};
}

// The controls on the colors given, drawn before the window shows: the server shows them as
// it maps.
void StartControls(std::uint32_t initialColor, const std::uint32_t customColors[dialogs::customCount])
{
    COLORREF custom[dialogs::customCount];
    std::copy(customColors, customColors + dialogs::customCount, custom);
    dialog.controls = dialogs::OpenState(initialColor, custom);
    PaintDialog(dialog.controls);
}

// Its title, class, fixed size and place, the close button's message, and what window
// managers read of it.
void HintWindow(const char* title)
{
    XStoreName(display, dialog.window, title);
    XClassHint classHint{const_cast<char*>("Zorbatik"), const_cast<char*>("Zorbatik")};
    XSetClassHint(display, dialog.window, &classHint);
    XSizeHints size{};
    size.flags = PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    size.win_gravity = NorthWestGravity;
    size.x = dialog.area.left;
    size.y = dialog.area.top;
    size.width = size.min_width = size.max_width = dialog.layout.width;
    size.height = size.min_height = size.max_height = dialog.layout.height;
    XSetWMNormalHints(display, dialog.window, &size);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, dialog.window, &deleteWindow, 1);
    SetManagerHints();
    if (MainWindowManaged())
        XSetTransientForHint(display, dialog.window, mainWindow);
}

void Show()
{
    // The keyboard goes to the dialog through the focus, and a window manager needs it free
    // to move the frame.
    WantKeyboard(false);
    KeepWritesOff(&dialog.area);
    ShapeMainWindow();
    XMapRaised(display, dialog.window);
    XFlush(display);
}

} // namespace

} // namespace x11

namespace backend {

using namespace x11;

bool ColorDialogSize(bool, int& width, int& height)
{
    if (!mainWindow || DisplayLost())
        return false;
    const dialogs::Layout layout = LayoutFor(MonitorUnderPointer());
    width = layout.width;
    height = layout.height;
    return true;
}

bool OpenColorDialog(const char* title, std::uint32_t initialColor, const std::uint32_t customColors[16], bool,
                     const Rect* place)
{
    if (dialog.window || !mainWindow || DisplayLost())
        return false;
    dialog.monitor = MonitorUnderPointer();
    dialog.layout = LayoutFor(dialog.monitor);
    dialog.place = place ? std::optional(*place) : std::nullopt;
    MakeWindow();
    if (!StartDialogPaint(dialog.window, dialog.layout)) {
        Release();
        return false;
    }
    StartControls(initialColor, customColors);
    HintWindow(title);
    Show();
    return true;
}

} // namespace backend
