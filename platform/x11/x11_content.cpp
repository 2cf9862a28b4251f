// The screen on a composited desktop. There a compositing manager draws the screen from each
// window's own content, so paint on the root window would not stay: the screen the program
// draws on is the main window's content instead, an ARGB window that starts fully
// transparent. The compositor lays it over the desktop by the same source-over rule the layer
// blends with, so paint over the desktop looks as it would on the desktop itself.
//
// The content is kept here, in the layer's own 32-bit format, which is the visual's
// premultiplied ARGB: reads need no round trip, and the server may clear any part of the
// window to its transparent background and expose it (when the compositor lets go of it, for
// one), so an exposed area is sent again from here. A snapshot of the screen is the content
// itself, lent out: whatever would change the content while it is lent gives it pixels of
// its own first, and the lent ones stay as they were until they come back.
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
// The content is lent out as a copy of the screen; or the pixels it had when lent, kept
// apart since it changed.
bool contentLent = false;
std::vector<std::uint8_t> lentPixels;
// The whole content as an image, from which each put takes its area.
XImage contentImage{};
GC contentGc = nullptr;

std::size_t RowBytes() { return static_cast<std::size_t>(contentWidth) * 4; }

std::uint8_t* ContentAt(int x, int y)
{
    return content.data() + static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x) * 4;
}

void SetImageSize()
{
    contentImage.width = contentWidth;
    contentImage.height = contentHeight;
    contentImage.data = reinterpret_cast<char*>(content.data());
    contentImage.bytes_per_line = static_cast<int>(RowBytes());
    XInitImage(&contentImage);
}

// The part of an area that lies within the content.
backend::Rect Within(backend::Rect area)
{
    return {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, contentWidth),
            std::min(area.bottom, contentHeight)};
}

bool toldNoVisual = false;

// Before the content changes: a lent copy keeps the pixels it was lent with.
void KeepLentPixels(bool copyBack)
{
    if (!contentLent)
        return;
    contentLent = false;
    lentPixels = std::move(content);
    content = copyBack ? lentPixels : std::vector<std::uint8_t>(lentPixels.size(), 0);
    SetImageSize();
}

} // namespace

std::uint8_t* LendContent(std::ptrdiff_t stride)
{
    if (!contentVisual || contentLent || !lentPixels.empty() || stride != static_cast<std::ptrdiff_t>(RowBytes()))
        return nullptr;
    contentLent = true;
    return content.data();
}

bool ReturnContent(const std::uint8_t* copy)
{
    if (contentLent && copy == content.data()) {
        contentLent = false;
        return true;
    }
    if (!lentPixels.empty() && copy == lentPixels.data()) {
        lentPixels.clear();
        lentPixels.shrink_to_fit();
        return true;
    }
    return false;
}

bool CompositorRuns()
{
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

bool StartContent(int width, int height)
{
    if (contentVisual)
        return true;
    // Red, green and blue where the layer keeps them leave the fourth byte to the alpha.
    XVisualInfo info{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) || info.red_mask != 0xFF0000 ||
        info.green_mask != 0x00FF00 || info.blue_mask != 0x0000FF) {
        if (!toldNoVisual)
            std::fprintf(stderr, "zorbatik: a compositing manager runs but the display offers no 32-bit ARGB visual; "
                                 "drawing on the root window, where the paint may not show\n");
        toldNoVisual = true;
        return false;
    }
    contentVisual = info.visual;
    contentColormap = XCreateColormap(display, root, info.visual, AllocNone);
    contentWidth = width;
    contentHeight = height;
    content.assign(RowBytes() * static_cast<std::size_t>(height), 0);

    contentImage = {};
    contentImage.format = ZPixmap;
    // Blue, green, red, alpha in memory is 0xAARRGGBB read least significant byte first;
    // Xlib swaps for a server of the other order.
    contentImage.byte_order = LSBFirst;
    contentImage.bitmap_unit = 32;
    contentImage.bitmap_bit_order = LSBFirst;
    contentImage.bitmap_pad = 32;
    contentImage.depth = 32;
    contentImage.bits_per_pixel = 32;
    contentImage.red_mask = info.red_mask;
    contentImage.green_mask = info.green_mask;
    contentImage.blue_mask = info.blue_mask;
    SetImageSize();

    // A graphics context serves drawables of the depth it was made for; the pixmap that
    // gives it that depth is not needed after.
    const Pixmap ofDepth = XCreatePixmap(display, root, 1, 1, 32);
    XGCValues values{};
    values.graphics_exposures = False;
    contentGc = XCreateGC(display, ofDepth, GCGraphicsExposures, &values);
    XFreePixmap(display, ofDepth);
    return true;
}

void StopContent()
{
    if (!contentVisual)
        return;
    if (contentLent) {
        contentLent = false;
        lentPixels = std::move(content);
    }
    XFreeGC(display, contentGc);
    contentGc = nullptr;
    XFreeColormap(display, contentColormap);
    contentColormap = None;
    contentVisual = nullptr;
    content.clear();
    content.shrink_to_fit();
    contentWidth = contentHeight = 0;
}

void ResizeContent(int width, int height)
{
    if (!contentVisual || (width == contentWidth && height == contentHeight))
        return;
    KeepLentPixels(true);
    std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    const std::size_t kept = static_cast<std::size_t>(std::min(width, contentWidth)) * 4;
    for (int y = 0; y < std::min(height, contentHeight); ++y)
        std::memcpy(resized.data() + static_cast<std::size_t>(y) * width * 4, ContentAt(0, y), kept);
    content = std::move(resized);
    contentWidth = width;
    contentHeight = height;
    SetImageSize();
}

void FillContent(const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    KeepLentPixels(false);
    for (int y = 0; y < contentHeight; ++y, pixels += stride) {
        std::uint8_t* to = ContentAt(0, y);
        std::memcpy(to, pixels, RowBytes());
        for (int x = 0; x < contentWidth; ++x)
            to[x * 4 + 3] = 0xFF;
    }
}

// The main window lies at 0,0 over the whole screen, so its coordinates are the screen's.
bool ReadContent(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const backend::Rect within = Within(area);
    if (within.left >= within.right || within.top >= within.bottom)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(within.right - within.left) * 4;
    pixels += (within.top - area.top) * stride + (within.left - area.left) * 4;
    for (int y = within.top; y < within.bottom; ++y, pixels += stride)
        std::memcpy(pixels, ContentAt(within.left, y), rowBytes);
    return true;
}

void WriteContent(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const backend::Rect within = Within(area);
    if (within.left >= within.right || within.top >= within.bottom)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(within.right - within.left) * 4;
    pixels += (within.top - area.top) * stride + (within.left - area.left) * 4;
    // The lent content written back onto itself changes nothing: the window shows it already,
    // and the server's exposures of it are answered from it.
    if (contentLent && pixels == ContentAt(within.left, within.top) && stride == static_cast<std::ptrdiff_t>(RowBytes()))
        return;
    KeepLentPixels(true);
    for (int y = within.top; y < within.bottom; ++y, pixels += stride)
        std::memcpy(ContentAt(within.left, y), pixels, rowBytes);
    ShowContent(within);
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
