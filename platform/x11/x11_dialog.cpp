// The color dialog: a window of our own on the same connection, owned by the main window,
// drawn with core X calls, so that one event loop serves both. Red, green and blue tracks set
// the color, one level per pixel; sixteen custom-color wells, "Add to Custom Colors", OK and
// Cancel; Enter means OK and Escape Cancel.
#include "x11.h"
#include "win32_api.h"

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
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    COLORREF color = 0;
    std::array<COLORREF, wellCount> custom{};
    int selectedWell = 0;
    int draggedChannel = -1;
    backend::Rect area{};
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

// The dialog's window as a child of the root: the frame a window manager put it in, or itself.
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
        if (parent == root || parent == None)
            return top;
        top = parent;
    }
}

} // namespace

// Where the dialog lies on the screen, frame included; screen writes stay off it. A window
// manager stacks its frames below every override-redirect window, so the main window steps
// down to just below the dialog while it is open.
void NoteDialogArea()
{
    if (!dialog.window)
        return;
    const Window top = TopLevel();
    Window rootReturn = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (top == None || !XGetGeometry(display, top, &rootReturn, &x, &y, &width, &height, &border, &depth))
        return;
    dialog.area = {x, y, x + static_cast<int>(width + 2 * border), y + static_cast<int>(height + 2 * border)};
    KeepWritesOff(&dialog.area);
    XWindowChanges below{};
    below.sibling = top;
    below.stack_mode = Below;
    XConfigureWindow(display, mainWindow, CWSibling | CWStackMode, &below);
}

namespace {

void Release()
{
    if (dialog.font)
        XFreeFontInfo(nullptr, dialog.font, 1);
    XFreeGC(display, dialog.gc);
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
    XRaiseWindow(display, mainWindow);
    XSetInputFocus(display, mainWindow, RevertToParent, CurrentTime);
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

} // namespace

bool IsDialogWindow(Window window) { return window != None && window == dialog.window; }

void HandleDialogEvent(XEvent& event)
{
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
        NoteDialogArea();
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

bool OpenColorDialog(const char* title, std::uint32_t initialColor, const std::uint32_t customColors[16], bool)
{
    if (dialog.window || !mainWindow)
        return false;
    const int screen = DefaultScreen(display);
    const int x = (DisplayWidth(display, screen) - dialogWidth) / 2;
    const int y = (DisplayHeight(display, screen) - dialogHeight) / 2;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = PixelOf(faceColor);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            StructureNotifyMask;
    dialog.window = XCreateWindow(display, root, x, y, dialogWidth, dialogHeight, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWEventMask, &attributes);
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
    XSetTransientForHint(display, dialog.window, mainWindow);
    XSizeHints size{};
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = dialogWidth;
    size.height = size.min_height = size.max_height = dialogHeight;
    XSetWMNormalHints(display, dialog.window, &size);
    deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, dialog.window, &deleteWindow, 1);

    KeepWritesOff(&dialog.area);
    XMapRaised(display, dialog.window);
    XFlush(display);
    return true;
}

} // namespace backend
