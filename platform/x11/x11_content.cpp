// The screen on a composited desktop. There a compositing manager draws the screen from each
// window's own content, so paint on the root window would not stay: the screen the program
// draws on is the main window's content instead, an ARGB window that starts fully
// transparent. The compositor lays it over the desktop by the same source-over rule the layer
// blends with, so paint over the desktop looks as it would on the desktop itself.
//
// The content is kept here, in the layer's own 32-bit format, which is the visual's
// premultiplied ARGB: reads need no round trip, and the server may clear any part of the
// window to its transparent background and expose it (when the compositor lets go of it, for
// one), so an exposed area is sent again from here.
#include "x11.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace x11 {

Visual* contentVisual = nullptr;
Colormap contentColormap = None;

namespace {

int contentWidth = 0;
int contentHeight = 0;
std::vector<std::uint8_t> content;
// The whole content as an image, from which each put takes its area.
XImage contentImage{};
GC contentGc = nullptr;

bool CompositorRuns()
{
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

std::size_t RowBytes() { return static_cast<std::size_t>(contentWidth) * 4; }

std::uint8_t* ContentAt(int x, int y)
{
    return content.data() + static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x) * 4;
}

} // namespace

bool StartContent(int width, int height)
{
    if (!CompositorRuns())
        return false;
    // Red, green and blue where the layer keeps them leave the fourth byte to the alpha.
    XVisualInfo info{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) || info.red_mask != 0xFF0000 ||
        info.green_mask != 0x00FF00 || info.blue_mask != 0x0000FF) {
        std::fprintf(stderr, "zorbatik: a compositing manager runs but the display offers no 32-bit ARGB visual; "
                             "drawing on the root window, where the paint may not show\n");
        return false;
    }
    contentVisual = info.visual;
    contentColormap = XCreateColormap(display, root, info.visual, AllocNone);
    contentWidth = width;
    contentHeight = height;
    content.assign(RowBytes() * static_cast<std::size_t>(height), 0);

    contentImage.width = width;
    contentImage.height = height;
    contentImage.format = ZPixmap;
    contentImage.data = reinterpret_cast<char*>(content.data());
    // Blue, green, red, alpha in memory is 0xAARRGGBB read least significant byte first;
    // Xlib swaps for a server of the other order.
    contentImage.byte_order = LSBFirst;
    contentImage.bitmap_unit = 32;
    contentImage.bitmap_bit_order = LSBFirst;
    contentImage.bitmap_pad = 32;
    contentImage.depth = 32;
    contentImage.bytes_per_line = static_cast<int>(RowBytes());
    contentImage.bits_per_pixel = 32;
    contentImage.red_mask = info.red_mask;
    contentImage.green_mask = info.green_mask;
    contentImage.blue_mask = info.blue_mask;
    XInitImage(&contentImage);

    // A graphics context serves drawables of the depth it was made for; the pixmap that
    // gives it that depth is not needed after.
    const Pixmap ofDepth = XCreatePixmap(display, root, 1, 1, 32);
    XGCValues values{};
    values.graphics_exposures = False;
    contentGc = XCreateGC(display, ofDepth, GCGraphicsExposures, &values);
    XFreePixmap(display, ofDepth);
    return true;
}

// The main window lies at 0,0 over the whole screen, so its coordinates are the screen's.
bool ReadContent(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const std::size_t rowBytes = static_cast<std::size_t>(area.right - area.left) * 4;
    for (int y = area.top; y < area.bottom; ++y, pixels += stride)
        std::memcpy(pixels, ContentAt(area.left, y), rowBytes);
    return true;
}

void WriteContent(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const std::size_t rowBytes = static_cast<std::size_t>(area.right - area.left) * 4;
    for (int y = area.top; y < area.bottom; ++y, pixels += stride)
        std::memcpy(ContentAt(area.left, y), pixels, rowBytes);
    ShowContent(area);
    XFlush(display);
}

void ShowContent(backend::Rect area)
{
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = std::min(area.right, contentWidth), bottom = std::min(area.bottom, contentHeight);
    if (!mainWindow || left >= right || top >= bottom)
        return;
    XPutImage(display, mainWindow, contentGc, &contentImage, left, top, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(bottom - top));
}

} // namespace x11
