// The screen on a composited desktop. There a compositing manager draws the screen from each
// window's own content, so paint on the root window would not stay: the screen the program
// draws on is the main window's content instead, an ARGB window that starts fully
// transparent. The compositor lays it over the desktop by the same source-over rule the layer
// blends with, so paint over the desktop looks as it would on the desktop itself.
//
// The content is kept here, in the layer's own 32-bit format, which is the visual's
// premultiplied ARGB: reads need no round trip, and the server may clear any part of the
// window to its transparent background and expose it (when the compositor lets go of it, for
// one), so an exposed area is sent again from here. Only what was ever drawn is sent: the rest
// is still transparent, as the server has cleared it already, and a screen's worth of it (32 MB
// at 3840 x 2160) would keep the server busy as the window first shows. The block starts as
// the system's zeroed pages, so a start touches none of it and only drawn pages take memory.
// A snapshot of the screen is the content itself, lent out: whatever would change the content
// while it is lent gives it pixels of its own first, and the lent ones stay as they were until
// they come back.
#include "x11.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace x11 {

Visual* contentVisual = nullptr;
Colormap contentColormap = None;

namespace {

struct FreeBlock {
    void operator()(std::uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<std::uint8_t[], FreeBlock>;

// Zeroed: calloc takes a block this large fresh from the system, which zeroes it page by page
// as each is first touched, and skips a fill of its own.
Block ZeroedBlock(int width, int height)
{
    return Block(static_cast<std::uint8_t*>(
        std::calloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 4)));
}

int contentWidth = 0;
int contentHeight = 0;
Block content;
// The part of the content that was ever drawn; beyond it every pixel is transparent.
backend::Rect drawn{};
// The content is lent out as a copy of the screen; or the pixels it had when lent, kept
// apart since it changed.
bool contentLent = false;
Block lentPixels;
// The whole content as an image, from which each put takes its area.
XImage contentImage{};
GC contentGc = nullptr;

std::size_t RowBytes() { return static_cast<std::size_t>(contentWidth) * 4; }

std::uint8_t* ContentAt(int x, int y)
{
    return content.get() + static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x) * 4;
}

void SetImageSize()
{
    contentImage.width = contentWidth;
    contentImage.height = contentHeight;
    contentImage.data = reinterpret_cast<char*>(content.get());
    contentImage.bytes_per_line = static_cast<int>(RowBytes());
    XInitImage(&contentImage);
}

backend::Rect Intersection(backend::Rect one, backend::Rect other)
{
    return {std::max(one.left, other.left), std::max(one.top, other.top), std::min(one.right, other.right),
            std::min(one.bottom, other.bottom)};
}

bool IsEmpty(const backend::Rect& area) { return area.left >= area.right || area.top >= area.bottom; }

// The part of an area that lies within the content.
backend::Rect Within(backend::Rect area) { return Intersection(area, {0, 0, contentWidth, contentHeight}); }

void NoteDrawn(const backend::Rect& area)
{
    drawn = IsEmpty(drawn) ? area
                           : backend::Rect{std::min(drawn.left, area.left), std::min(drawn.top, area.top),
                                           std::max(drawn.right, area.right), std::max(drawn.bottom, area.bottom)};
}

bool toldNoVisual = false;

// Before the content changes: a lent copy keeps the pixels it was lent with. Without room for
// pixels of its own the content stays lent, and the copy changes with it.
void KeepLentPixels(bool copyBack)
{
    if (!contentLent)
        return;
    Block own = ZeroedBlock(contentWidth, contentHeight);
    if (!own)
        return;
    if (copyBack)
        std::memcpy(own.get(), content.get(), RowBytes() * static_cast<std::size_t>(contentHeight));
    else
        drawn = {};
    contentLent = false;
    lentPixels = std::move(content);
    content = std::move(own);
    SetImageSize();
}

} // namespace

std::uint8_t* LendContent(std::ptrdiff_t stride)
{
    if (!contentVisual || contentLent || lentPixels || stride != static_cast<std::ptrdiff_t>(RowBytes()))
        return nullptr;
    contentLent = true;
    return content.get();
}

bool ReturnContent(const std::uint8_t* copy)
{
    if (contentLent && copy == content.get()) {
        contentLent = false;
        return true;
    }
    if (lentPixels && copy == lentPixels.get()) {
        lentPixels.reset();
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
    content = ZeroedBlock(width, height);
    if (!content) {
        std::fprintf(stderr, "zorbatik: no memory for the window's content at %d x %d; drawing on the root window, "
                             "where the paint may not show\n", width, height);
        return false;
    }
    contentVisual = info.visual;
    contentColormap = XCreateColormap(display, root, info.visual, AllocNone);
    contentWidth = width;
    contentHeight = height;
    drawn = {};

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
    content.reset();
    contentWidth = contentHeight = 0;
    drawn = {};
}

void ResizeContent(int width, int height)
{
    if (!contentVisual || (width == contentWidth && height == contentHeight))
        return;
    KeepLentPixels(true);
    Block resized = ZeroedBlock(width, height);
    if (!resized)
        return;
    // Only the drawn rows and columns hold anything to keep.
    drawn = Intersection(drawn, {0, 0, width, height});
    if (!IsEmpty(drawn)) {
        const std::size_t rowBytes = static_cast<std::size_t>(drawn.right - drawn.left) * 4;
        for (int y = drawn.top; y < drawn.bottom; ++y)
            std::memcpy(resized.get() + (static_cast<std::size_t>(y) * width + drawn.left) * 4, ContentAt(drawn.left, y),
                        rowBytes);
    }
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
    NoteDrawn({0, 0, contentWidth, contentHeight});
}

// The main window lies at 0,0 over the whole screen, so its coordinates are the screen's.
bool ReadContent(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const backend::Rect within = Within(area);
    if (IsEmpty(within))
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
    if (IsEmpty(within))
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
    NoteDrawn(within);
    ShowContent(within);
    XFlush(display);
}

void ShowContent(backend::Rect area)
{
    const backend::Rect shown = Intersection(Within(area), drawn);
    if (!mainWindow || IsEmpty(shown))
        return;
    XPutImage(display, mainWindow, contentGc, &contentImage, shown.left, shown.top, shown.left, shown.top,
              static_cast<unsigned>(shown.right - shown.left), static_cast<unsigned>(shown.bottom - shown.top));
}

} // namespace x11
