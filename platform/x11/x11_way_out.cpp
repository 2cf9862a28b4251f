// The way out that the mouse reaches: while no key reaches the program (a compositor that
// gives the keyboard elsewhere, another client's lasting grab), Escape cannot end it and its
// window still covers the screen and takes every click. A button at the screen's top right
// corner then ends it as a close from outside does, so the settings are saved as Escape
// saves them. The main window has a hole there, so the button shows and takes the mouse
// whatever the stacking.
#include "x11.h"

#include <cstring>

namespace x11 {
namespace {

constexpr char label[] = "No keys reach Zorbatik: click here to quit";
constexpr int padding = 10;
constexpr int margin = 8;

Window button = None;
GC gc = nullptr;
backend::Rect area{};
int textWidth = 0;
int textAscent = 0;
int textHeight = 0;

void Measure()
{
    const int length = static_cast<int>(std::strlen(label));
    XFontStruct* font = XQueryFont(display, XGContextFromGC(gc));
    if (!font) {
        textWidth = 6 * length, textAscent = 11, textHeight = 13;
        return;
    }
    textWidth = XTextWidth(font, label, length);
    textAscent = font->ascent;
    textHeight = font->ascent + font->descent;
    XFreeFontInfo(nullptr, font, 1);
}

backend::Rect Placed()
{
    const int width = textWidth + 2 * padding, height = textHeight + 2 * padding;
    const int left = screenWidth - margin - width > 0 ? screenWidth - margin - width : 0;
    return {left, margin, left + width, margin + height};
}

void Draw()
{
    const int screen = DefaultScreen(display);
    const int width = area.right - area.left, height = area.bottom - area.top;
    XSetForeground(display, gc, BlackPixel(display, screen));
    XFillRectangle(display, button, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(display, gc, WhitePixel(display, screen));
    XDrawRectangle(display, button, gc, 2, 2, static_cast<unsigned>(width - 5), static_cast<unsigned>(height - 5));
    XDrawString(display, button, gc, padding, padding + textAscent, label, static_cast<int>(std::strlen(label)));
}

void Make()
{
    gc = XCreateGC(display, root, 0, nullptr);
    Measure();
    area = Placed();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    button = XCreateWindow(display, root, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                           static_cast<unsigned>(area.bottom - area.top), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, button, label);
    XMapRaised(display, button);
}

} // namespace

void ShowWayOut()
{
    if (DisplayLost())
        return;
    if (!button) {
        Make();
    } else {
        // The screen may have changed its size, and paint on the root may lie over it.
        const backend::Rect placed = Placed();
        if (placed.left != area.left || placed.right != area.right) {
            area = placed;
            XMoveResizeWindow(display, button, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top));
        }
        XRaiseWindow(display, button);
        Draw();
    }
    ShapeMainWindow();
    XFlush(display);
}

void HideWayOut()
{
    if (!button)
        return;
    XFreeGC(display, gc);
    XDestroyWindow(display, button);
    gc = nullptr;
    button = None;
    ShapeMainWindow();
    // The keys may have come back in the event loop's retry, after which it only waits.
    XFlush(display);
}

bool WayOutShown() { return button != None; }

const char* WayOutLabel() { return label; }

const backend::Rect* WayOutArea() { return button ? &area : nullptr; }

bool IsWayOutWindow(Window window) { return window != None && window == button; }

void HandleWayOutEvent(const XEvent& event)
{
    if (event.type == Expose && event.xexpose.count == 0)
        Draw();
    if (event.type == ButtonRelease && event.xbutton.button == Button1) {
        backend::Event close{backend::EventType::Close};
        QueueEvent(close);
    }
}

} // namespace x11
