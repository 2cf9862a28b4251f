// The color dialog: a window of our own on the same connection, managed by the window
// manager where one runs, drawn with core X calls, so that one event loop serves both. Red, green and blue tracks set
// the color, one level per pixel; sixteen custom-color wells, "Add to Custom Colors", OK and
// Cancel; Enter means OK and Escape Cancel.
#include "x11.h"
#include "win32_api.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace x11 {
namespace {

struct Box {
    int x;
    int y;
    int width;
    int height;

    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

constexpr int dialogWidth = 420;
constexpr int dialogHeight = 252;
constexpr int wellCount = 16;
constexpr Box WellBox(int index) { return {12 + index % 8 * 30, 28 + index / 8 * 28, 24, 20}; }
constexpr Box addBox{12, 88, 234, 24};
constexpr Box previewBox{264, 28, 144, 84};
constexpr Box TrackBox(int channel) { return {60, 136 + channel * 24, 256, 14}; }
constexpr Box okBox{222, 214, 90, 26};
constexpr Box cancelBox{318, 214, 90, 26};
constexpr const char* channelNames[] = {"Red", "Green", "Blue"};

constexpr COLORREF faceColor = RGB(212, 208, 200);
constexpr COLORREF shadowColor = RGB(128, 128, 128);
constexpr COLORREF textColor = RGB(0, 0, 0);
constexpr COLORREF trackColor = RGB(64, 64, 64);
constexpr COLORREF channelColors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

struct Dialog {
    Window window = None;
    // The frame a window manager put it in, watched for moves; the window itself without one.
    Window frame = None;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    COLORREF color = 0;
    std::array<COLORREF, wellCount> custom{};
    int selectedWell = 0;
    int draggedChannel = -1;
    backend::Rect area{};
    // The pointer's shape over it where it lies within the main window.
    Cursor cursor = None;
    // Colormap cells taken for the drawing, kept by color and freed at the close.
    std::vector<std::pair<COLORREF, unsigned long>> pixels;
};

Dialog dialog;
Atom deleteWindow = None;

// A level of 0 to 255 as the bits of a true-colour visual's channel mask.
unsigned long ChannelBits(unsigned level, unsigned long mask)
{
    const int shift = std::countr_zero(mask);
    return (level * (mask >> shift) + 127) / 255 << shift;
}

unsigned long PixelOf(COLORREF color)
{
    // A true-colour visual's masks define every pixel. Colormap cells there would only cost
    // round trips, and the server adds a record to the client each time it takes a cell after
    // having freed all of them: one more X resource held for every opening of the dialog.
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (visual->c_class == TrueColor)
        return ChannelBits(GetRValue(color), visual->red_mask) | ChannelBits(GetGValue(color), visual->green_mask) |
               ChannelBits(GetBValue(color), visual->blue_mask);
    for (const auto& [known, pixel] : dialog.pixels)
        if (known == color)
            return pixel;
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(GetRValue(color) * 257);
    wanted.green = static_cast<unsigned short>(GetGValue(color) * 257);
    wanted.blue = static_cast<unsigned short>(GetBValue(color) * 257);
    const int screen = DefaultScreen(display);
    // A full colormap (at 8 bits) draws the rest in black.
    if (!XAllocColor(display, DefaultColormap(display, screen), &wanted))
        return BlackPixel(display, screen);
    dialog.pixels.emplace_back(color, wanted.pixel);
    return wanted.pixel;
}

void Fill(const Box& box, COLORREF color)
{
    XSetForeground(display, dialog.gc, PixelOf(color));
    XFillRectangle(display, dialog.window, dialog.gc, box.x, box.y, static_cast<unsigned>(box.width),
                   static_cast<unsigned>(box.height));
}

void Frame(const Box& box, COLORREF color, int thickness)
{
    for (int i = 0; i < thickness; ++i) {
        XSetForeground(display, dialog.gc, PixelOf(color));
        XDrawRectangle(display, dialog.window, dialog.gc, box.x - 1 - i, box.y - 1 - i,
                       static_cast<unsigned>(box.width + 1 + 2 * i), static_cast<unsigned>(box.height + 1 + 2 * i));
    }
}

void Text(int x, int baseline, const char* text)
{
    XSetForeground(display, dialog.gc, PixelOf(textColor));
    XDrawString(display, dialog.window, dialog.gc, x, baseline, text, static_cast<int>(std::strlen(text)));
}

int Baseline(const Box& box) { return box.y + (box.height + dialog.font->ascent - dialog.font->descent) / 2; }

void Button(const Box& box, const char* label)
{
    Fill(box, RGB(236, 233, 216));
    Frame(box, shadowColor, 1);
    const int width = XTextWidth(dialog.font, label, static_cast<int>(std::strlen(label)));
    Text(box.x + (box.width - width) / 2, Baseline(box), label);
}

unsigned Channel(COLORREF color, int channel) { return (color >> (8 * channel)) & 0xFF; }

void Redraw()
{
    Fill({0, 0, dialogWidth, dialogHeight}, faceColor);
    Text(12, 20, "Custom colors:");
    for (int i = 0; i < wellCount; ++i) {
        Fill(WellBox(i), dialog.custom[static_cast<std::size_t>(i)]);
        Frame(WellBox(i), i == dialog.selectedWell ? textColor : shadowColor, i == dialog.selectedWell ? 2 : 1);
    }
    Button(addBox, "Add to Custom Colors");
    Fill(previewBox, dialog.color);
    Frame(previewBox, shadowColor, 1);
    for (int channel = 0; channel < 3; ++channel) {
        const Box track = TrackBox(channel);
        const int level = static_cast<int>(Channel(dialog.color, channel));
        Fill(track, trackColor);
        Fill({track.x, track.y, level + 1, track.height}, channelColors[channel]);
        Fill({track.x + level, track.y - 3, 1, track.height + 6}, textColor);
        Text(12, Baseline(track), channelNames[channel]);
        char value[4];
        std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(level));
        Text(track.x + track.width + 12, Baseline(track), value);
    }
    Button(okBox, "OK");
    Button(cancelBox, "Cancel");
}

void SetChannel(int channel, int x)
{
    const auto level = static_cast<COLORREF>(std::clamp(x - TrackBox(channel).x, 0, 255));
    const int shift = 8 * channel;
    dialog.color = (dialog.color & ~(COLORREF{0xFF} << shift)) | (level << shift);
    Redraw();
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

const backend::Rect* DialogArea() { return dialog.window ? &dialog.area : nullptr; }

void KeepDialogOnScreen()
{
    if (!dialog.window)
        return;
    const int width = dialog.area.right - dialog.area.left, height = dialog.area.bottom - dialog.area.top;
    const int left = std::clamp(dialog.area.left, 0, std::max(screenWidth - width, 0));
    const int top = std::clamp(dialog.area.top, 0, std::max(screenHeight - height, 0));
    if (left == dialog.area.left && top == dialog.area.top)
        return;
    // The frame's corner moves there; a window manager places the frame from the request.
    Window child = None;
    int x = 0, y = 0;
    XTranslateCoordinates(display, dialog.window, root, 0, 0, &x, &y, &child);
    XMoveWindow(display, dialog.window, left + (x - dialog.area.left), top + (y - dialog.area.top));
}

namespace {

void Release()
{
    if (dialog.frame != None && dialog.frame != dialog.window)
        XSelectInput(display, dialog.frame, NoEventMask);
    if (dialog.font)
        XFreeFontInfo(nullptr, dialog.font, 1);
    XFreeGC(display, dialog.gc);
    if (dialog.cursor)
        XFreeCursor(display, dialog.cursor);
    // Withdrawn first, as a window manager expects to be told: weston keeps showing a managed
    // window that is destroyed while mapped.
    XWithdrawWindow(display, dialog.window, DefaultScreen(display));
    XDestroyWindow(display, dialog.window);
    for (const auto& [color, pixel] : dialog.pixels) {
        unsigned long cell = pixel;
        XFreeColors(display, DefaultColormap(display, DefaultScreen(display)), &cell, 1, 0);
    }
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
    closed.color = dialog.color;
    std::copy(dialog.custom.begin(), dialog.custom.end(), closed.customColors);

    Release();
    ShapeMainWindow();
    XRaiseWindow(display, mainWindow);
    WantKeyboard(true);
    QueueEvent(uncovered);
    QueueEvent(closed);
}

void Press(const XButtonEvent& press)
{
    if (press.button != Button1)
        return;
    for (int i = 0; i < wellCount; ++i) {
        if (WellBox(i).Contains(press.x, press.y)) {
            dialog.selectedWell = i;
            dialog.color = dialog.custom[static_cast<std::size_t>(i)];
            Redraw();
            return;
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        if (TrackBox(channel).Contains(press.x, press.y)) {
            dialog.draggedChannel = channel;
            SetChannel(channel, press.x);
            return;
        }
    }
    if (addBox.Contains(press.x, press.y)) {
        dialog.custom[static_cast<std::size_t>(dialog.selectedWell)] = dialog.color;
        dialog.selectedWell = (dialog.selectedWell + 1) % wellCount;
        Redraw();
    } else if (okBox.Contains(press.x, press.y)) {
        Close(true);
    } else if (cancelBox.Contains(press.x, press.y)) {
        Close(false);
    }
}

void KeyPressed(XKeyEvent& key)
{
    char text[8];
    KeySym symbol = NoSymbol;
    XLookupString(&key, text, sizeof text, &symbol, nullptr);
    if (symbol == XK_Return || symbol == XK_KP_Enter)
        Close(true);
    else if (symbol == XK_Escape)
        Close(false);
}

// A window manager that iconified the dialog anyway (a key binding, another client's request)
// is asked to show it again: an iconified modal dialog would leave the program deaf.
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
    if (iconic)
        XMapRaised(display, dialog.window);
}

// A top-level window for the window manager to frame; or, where the compositor would give the
// pointer to the main window over it, a child of the main window in the screen's own depth,
// with the usual arrow for the pointer instead of the spray can.
Window MakeDialogWindow(int x, int y)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = PixelOf(faceColor);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            StructureNotifyMask | PropertyChangeMask;
    unsigned long mask = CWBackPixel | CWEventMask;
    Window parent = root;
    if (DialogWithinMainWindow()) {
        parent = mainWindow;
        dialog.cursor = XCreateFontCursor(display, XC_left_ptr);
        attributes.cursor = dialog.cursor;
        attributes.border_pixel = 0;
        attributes.colormap = DefaultColormap(display, screen);
        mask |= CWCursor | CWBorderPixel | CWColormap;
    }
    return XCreateWindow(display, parent, x, y, dialogWidth, dialogHeight, 0, DefaultDepth(display, screen),
                         InputOutput, DefaultVisual(display, screen), mask, &attributes);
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
        if (event.type == ConfigureNotify)
            NoteDialogArea();
        return;
    }
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            Redraw();
        break;
    case MapNotify:
        XSetInputFocus(display, dialog.window, RevertToParent, CurrentTime);
        NoteDialogArea();
        break;
    case ConfigureNotify:
    case ReparentNotify:
        NoteDialogArea();
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XInternAtom(display, "WM_STATE", False))
            NoteState();
        break;
    case ButtonPress:
        Press(event.xbutton);
        break;
    case ButtonRelease:
        dialog.draggedChannel = -1;
        break;
    case MotionNotify:
        if (dialog.draggedChannel >= 0)
            SetChannel(dialog.draggedChannel, event.xmotion.x);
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

} // namespace x11

namespace backend {

using namespace x11;

bool ColorDialogSize(bool, int& width, int& height)
{
    width = dialogWidth;
    height = dialogHeight;
    return mainWindow && !DisplayLost();
}

bool OpenColorDialog(const char* title, std::uint32_t initialColor, const std::uint32_t customColors[16], bool,
                     const Rect* place)
{
    if (dialog.window || !mainWindow || DisplayLost())
        return false;
    // Where it is placed, on the screen; else centred on the monitor under the pointer.
    const backend::Rect monitor = MonitorUnderPointer();
    const int x = place ? std::clamp(place->left, 0, std::max(screenWidth - dialogWidth, 0))
                        : std::max((monitor.left + monitor.right - dialogWidth) / 2, 0);
    const int y = place ? std::clamp(place->top, 0, std::max(screenHeight - dialogHeight, 0))
                        : std::max((monitor.top + monitor.bottom - dialogHeight) / 2, 0);
    dialog.window = MakeDialogWindow(x, y);
    dialog.gc = XCreateGC(display, dialog.window, 0, nullptr);
    dialog.font = XQueryFont(display, XGContextFromGC(dialog.gc));
    if (!dialog.font) {
        Release();
        return false;
    }
    dialog.color = initialColor & 0x00FFFFFF;
    std::copy(customColors, customColors + wellCount, dialog.custom.begin());
    dialog.area = {x, y, x + dialogWidth, y + dialogHeight};

    XStoreName(display, dialog.window, title);
    XClassHint classHint{const_cast<char*>("Zorbatik"), const_cast<char*>("Zorbatik")};
    XSetClassHint(display, dialog.window, &classHint);
    XSizeHints size{};
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = dialogWidth;
    size.height = size.min_height = size.max_height = dialogHeight;
    XSetWMNormalHints(display, dialog.window, &size);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, dialog.window, &deleteWindow, 1);
    SetManagerHints();
    if (MainWindowManaged())
        XSetTransientForHint(display, dialog.window, mainWindow);

    // The keyboard goes to the dialog through the focus, and a window manager needs it free
    // to move the frame.
    WantKeyboard(false);
    KeepWritesOff(&dialog.area);
    ShapeMainWindow();
    XMapRaised(display, dialog.window);
    XFlush(display);
    return true;
}

} // namespace backend
