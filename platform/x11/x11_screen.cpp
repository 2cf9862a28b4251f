// The screen: the root window drawn through its children, in the layer's pixel format.
// Reads go through one MIT-SHM image where the server offers it (one round trip, no
// allocation), else through XGetImage; writes are one XPutImage each, flushed, never synced,
// but for large ones, which go through the shared image too. A snapshot of the whole screen
// is read into the shared image and lent out as it is, and written back from it by the server.
// On a composited desktop the screen is the main window's content instead (x11_content.cpp).
#include "x11.h"
#include "gdi/pixels.h"

#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace x11 {

int screenWidth = 0;
int screenHeight = 0;

namespace {

// How the server lays out a pixel, and whether that differs from the layer's layout: 16 bits
// as a little-endian 5-6-5 word, 24 and 32 bits as blue, green, red (and a fourth byte).
struct PixelFormat {
    int depth;
    int bitsPerPixel;
    int scanlinePad;
    bool msbFirst;
    unsigned long masks[3]; // red, green, blue
    bool convert;           // true colour in another layout; any other format passes unchanged
};

PixelFormat format;
GC screenGc = nullptr;
XShmSegmentInfo segment{};
XImage* shmImage = nullptr;
// The shared image while it is lent out as a copy of the screen; a screen started anew
// meanwhile keeps it attached until it comes back.
XShmSegmentInfo lentSegment{};
XImage* lentImage = nullptr;
// The shared image is made ready in idle moments, row by row: the server's first write to
// each of its pages costs more than the read itself.
int warmedRows = 0;
XImage writeImage{};
std::vector<std::uint8_t> converted;

PixelFormat QueryFormat()
{
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    PixelFormat found{DefaultDepth(display, screen), DefaultDepth(display, screen), BitmapPad(display),
                      ImageByteOrder(display) == MSBFirst,
                      {visual->red_mask, visual->green_mask, visual->blue_mask}, false};
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == found.depth) {
                found.bitsPerPixel = formats[i].bits_per_pixel;
                found.scanlinePad = formats[i].scanline_pad;
            }
        }
        XFree(formats);
    }
    const bool trueColor = visual->c_class == TrueColor || visual->c_class == DirectColor;
    const bool wide = found.bitsPerPixel == 24 || found.bitsPerPixel == 32;
    const bool layerMasks = found.bitsPerPixel == 16
                                ? found.masks[0] == 0xF800 && found.masks[1] == 0x07E0 && found.masks[2] == 0x001F
                                : found.masks[0] == 0xFF0000 && found.masks[1] == 0x00FF00 && found.masks[2] == 0x0000FF;
    found.convert = trueColor && (wide || found.bitsPerPixel == 16) && (!layerMasks || found.msbFirst);
    return found;
}

int BytesPerPixel() { return format.bitsPerPixel / 8; }

// A row as the server pads it.
int ServerRowBytes(int width)
{
    const int bits = width * format.bitsPerPixel;
    return (bits + format.scanlinePad - 1) / format.scanlinePad * format.scanlinePad / 8;
}

int RowBytes(int width) { return (width * format.bitsPerPixel + 7) / 8; }

int ByteShift(int i) { return 8 * (format.msbFirst ? BytesPerPixel() - 1 - i : i); }

unsigned long LoadPixel(const std::uint8_t* p)
{
    unsigned long value = 0;
    for (int i = 0; i < BytesPerPixel(); ++i)
        value |= static_cast<unsigned long>(p[i]) << ByteShift(i);
    return value;
}

void StorePixel(std::uint8_t* p, unsigned long value)
{
    for (int i = 0; i < BytesPerPixel(); ++i)
        p[i] = static_cast<std::uint8_t>(value >> ByteShift(i));
}

unsigned long Lowest(unsigned long mask) { return mask & (~mask + 1); }

// One channel between 0..255 and its field under the mask, rounded.
unsigned long ToField(unsigned level, unsigned long mask)
{
    const unsigned long top = mask / Lowest(mask);
    return (level * top + 127) / 255 * Lowest(mask);
}

unsigned FromField(unsigned long value, unsigned long mask)
{
    const unsigned long top = mask / Lowest(mask);
    return static_cast<unsigned>(((value & mask) / Lowest(mask) * 255 + top / 2) / top);
}

void CopyToLayer(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to, std::ptrdiff_t toStride,
                 int width, int height)
{
    for (int y = 0; y < height; ++y, from += fromStride, to += toStride) {
        if (!format.convert) {
            std::memcpy(to, from, static_cast<std::size_t>(RowBytes(width)));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long value = LoadPixel(from + x * BytesPerPixel());
            platform::pixels::Write(to, x, format.bitsPerPixel,
                                    RGB(FromField(value, format.masks[0]), FromField(value, format.masks[1]),
                                        FromField(value, format.masks[2])));
        }
    }
}

void CopyToServer(const std::uint8_t* from, std::ptrdiff_t fromStride, std::uint8_t* to, std::ptrdiff_t toStride,
                  int width, int height)
{
    for (int y = 0; y < height; ++y, from += fromStride, to += toStride) {
        for (int x = 0; x < width; ++x) {
            const COLORREF color = platform::pixels::Read(from, x, format.bitsPerPixel);
            StorePixel(to + x * BytesPerPixel(), ToField(GetRValue(color), format.masks[0]) |
                                                     ToField(GetGValue(color), format.masks[1]) |
                                                     ToField(GetBValue(color), format.masks[2]));
        }
    }
}

// One shared image the size of the screen; the segment is marked for removal as soon as the
// server holds it, so it goes with the process however that ends.
void AttachSharedImage()
{
    const int screen = DefaultScreen(display);
    if (!XShmQueryExtension(display))
        return;
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(format.depth),
                                    ZPixmap, nullptr, &segment, static_cast<unsigned>(screenWidth),
                                    static_cast<unsigned>(screenHeight));
    if (!image)
        return;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr = segment.shmid < 0 ? reinterpret_cast<char*>(-1) : static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    bool attached = false;
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
        segment.readOnly = False;
        ClearError();
        attached = XShmAttach(display, &segment);
        XSync(display, False);
        attached = attached && !ErrorSeen();
    }
    if (segment.shmid >= 0)
        shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(segment.shmaddr);
        XDestroyImage(image);
        return;
    }
    image->data = segment.shmaddr;
    shmImage = image;
}

void Detach(XShmSegmentInfo& info, XImage*& image)
{
    XShmDetach(display, &info);
    XSync(display, False);
    shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    info = {};
}

void DetachSharedImage()
{
    warmedRows = 0;
    if (!shmImage)
        return;
    // A lent copy stays until it is given back.
    if (shmImage == lentImage) {
        shmImage = nullptr;
        segment = {};
        return;
    }
    Detach(segment, shmImage);
}

bool SharedImageFree() { return shmImage && shmImage != lentImage; }

// Past about half a megabyte (a repaint from the snapshot) a write costs less through the
// shared image, which the server copies from, than through the connection, even with the
// sync that keeps the image from being filled again before the server has read it.
constexpr std::size_t sharedWriteBytes = 512 * 1024;

void PutShared(const backend::Rect& area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    shmImage->width = width;
    shmImage->height = height;
    shmImage->bytes_per_line = ServerRowBytes(width);
    auto* to = reinterpret_cast<std::uint8_t*>(shmImage->data);
    if (format.convert) {
        CopyToServer(pixels, stride, to, shmImage->bytes_per_line, width, height);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * shmImage->bytes_per_line, pixels + y * stride,
                        static_cast<std::size_t>(RowBytes(width)));
    }
    XShmPutImage(display, root, screenGc, shmImage, 0, 0, area.left, area.top, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XSync(display, False);
}

bool InLentCopy(const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    if (!lentImage || stride != lentImage->bytes_per_line)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(lentImage->data);
    return pixels >= data && pixels < data + static_cast<std::ptrdiff_t>(lentImage->bytes_per_line) * lentImage->height;
}

// The server copies the area from the lent copy itself, where it lies in it.
void PutFromCopy(const backend::Rect& area, const std::uint8_t* pixels)
{
    const std::ptrdiff_t offset = pixels - reinterpret_cast<const std::uint8_t*>(lentImage->data);
    const int sourceY = static_cast<int>(offset / lentImage->bytes_per_line);
    const int sourceX = static_cast<int>(offset % lentImage->bytes_per_line) / BytesPerPixel();
    XShmPutImage(display, root, screenGc, lentImage, sourceX, sourceY, area.left, area.top,
                 static_cast<unsigned>(area.right - area.left), static_cast<unsigned>(area.bottom - area.top), False);
    XFlush(display);
}

} // namespace

std::uint8_t* CopyRoot(std::ptrdiff_t stride)
{
    if (!SharedImageFree() || lentImage || format.convert || stride != ServerRowBytes(screenWidth))
        return nullptr;
    shmImage->width = screenWidth;
    shmImage->height = screenHeight;
    shmImage->bytes_per_line = static_cast<int>(stride);
    if (!XShmGetImage(display, root, shmImage, 0, 0, AllPlanes))
        return nullptr;
    lentImage = shmImage;
    lentSegment = segment;
    warmedRows = screenHeight;
    return reinterpret_cast<std::uint8_t*>(lentImage->data);
}

bool ReleaseRootCopy(const std::uint8_t* copy)
{
    if (!lentImage || copy != reinterpret_cast<const std::uint8_t*>(lentImage->data))
        return false;
    // The server has read every area written back from it before it is read into again.
    if (!DisplayLost())
        XSync(display, False);
    if (lentImage != shmImage)
        Detach(lentSegment, lentImage);
    lentImage = nullptr;
    lentSegment = {};
    return true;
}

bool WarmSharedImage()
{
    constexpr std::size_t bandBytes = 1 << 20;
    if (!SharedImageFree() || warmedRows >= screenHeight)
        return false;
    const int rowBytes = ServerRowBytes(screenWidth);
    const int rows = std::clamp(static_cast<int>(bandBytes / static_cast<std::size_t>(rowBytes)), 1, screenHeight - warmedRows);
    char* const start = shmImage->data;
    shmImage->data = start + static_cast<std::ptrdiff_t>(warmedRows) * rowBytes;
    shmImage->width = screenWidth;
    shmImage->height = rows;
    shmImage->bytes_per_line = rowBytes;
    XShmGetImage(display, root, shmImage, 0, warmedRows, AllPlanes);
    shmImage->data = start;
    warmedRows += rows;
    return warmedRows < screenHeight;
}

void StartScreen()
{
    const int screen = DefaultScreen(display);
    format = QueryFormat();
    screenWidth = DisplayWidth(display, screen);
    screenHeight = DisplayHeight(display, screen);
    if (CompositorRuns() && StartContent(screenWidth, screenHeight))
        return;
    StartRootScreen();
}

void StartRootScreen()
{
    StopRootScreen();
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    screenGc = XCreateGC(display, root, GCSubwindowMode | GCGraphicsExposures, &values);

    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    writeImage = {};
    writeImage.width = 1;
    writeImage.height = 1;
    writeImage.format = ZPixmap;
    writeImage.byte_order = ImageByteOrder(display);
    writeImage.bitmap_unit = BitmapUnit(display);
    writeImage.bitmap_bit_order = BitmapBitOrder(display);
    writeImage.bitmap_pad = format.scanlinePad;
    writeImage.depth = format.depth;
    writeImage.bits_per_pixel = format.bitsPerPixel;
    writeImage.red_mask = visual->red_mask;
    writeImage.green_mask = visual->green_mask;
    writeImage.blue_mask = visual->blue_mask;
    XInitImage(&writeImage);

    AttachSharedImage();
}

// The composited mode keeps its own content instead; the shared image would only hold memory.
void StopRootScreen()
{
    DetachSharedImage();
    if (screenGc)
        XFreeGC(display, screenGc);
    screenGc = nullptr;
}

int RootBitsPerPixel() { return format.bitsPerPixel; }

int ScreenLess(const backend::Rect& area, XRectangle bands[4])
{
    const int left = std::clamp(area.left, 0, screenWidth), right = std::clamp(area.right, left, screenWidth);
    const int top = std::clamp(area.top, 0, screenHeight), bottom = std::clamp(area.bottom, top, screenHeight);
    auto band = [](int x, int y, int width, int height) {
        return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
                          static_cast<unsigned short>(height)};
    };
    const XRectangle all[] = {band(0, 0, screenWidth, top), band(0, top, left, bottom - top),
                              band(right, top, screenWidth - right, bottom - top),
                              band(0, bottom, screenWidth, screenHeight - bottom)};
    int count = 0;
    for (const XRectangle& each : all)
        if (each.width > 0 && each.height > 0)
            bands[count++] = each;
    return count;
}

void KeepWritesOff(const backend::Rect* area)
{
    // The content is the main window's own: the hole that the dialog lies in keeps writes off.
    if (contentVisual || !screenGc)
        return;
    if (!area) {
        XSetClipMask(display, screenGc, None);
        return;
    }
    XRectangle kept[4];
    const int count = ScreenLess(*area, kept);
    XSetClipRectangles(display, screenGc, 0, 0, kept, count, YXBanded);
}

// Reads the root's pixels of an area that lies within the screen, or those of a window of the
// root's depth over the whole screen.
bool ReadRoot(backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride, Drawable from)
{
    if (from == None)
        from = root;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (SharedImageFree()) {
        shmImage->width = width;
        shmImage->height = height;
        shmImage->bytes_per_line = ServerRowBytes(width);
        if (!XShmGetImage(display, from, shmImage, area.left, area.top, AllPlanes))
            return false;
        CopyToLayer(reinterpret_cast<std::uint8_t*>(shmImage->data), shmImage->bytes_per_line, pixels, stride, width,
                    height);
        return true;
    }
    XImage* image = XGetImage(display, from, area.left, area.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    CopyToLayer(reinterpret_cast<std::uint8_t*>(image->data), image->bytes_per_line, pixels, stride, width, height);
    XDestroyImage(image);
    return true;
}

void WriteRoot(backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (InLentCopy(pixels, stride)) {
        PutFromCopy(area, pixels);
        return;
    }
    if (SharedImageFree() &&
        static_cast<std::size_t>(ServerRowBytes(width)) * static_cast<std::size_t>(height) >= sharedWriteBytes) {
        PutShared(area, pixels, stride);
        return;
    }
    writeImage.width = width;
    writeImage.height = height;
    if (format.convert) {
        const int rowBytes = ServerRowBytes(width);
        converted.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
        CopyToServer(pixels, stride, converted.data(), rowBytes, width, height);
        writeImage.data = reinterpret_cast<char*>(converted.data());
        writeImage.bytes_per_line = rowBytes;
    } else {
        // The layer's rows are the server's pixels already: Xlib sends them as they lie.
        writeImage.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
        writeImage.bytes_per_line = static_cast<int>(stride);
    }
    XPutImage(display, root, screenGc, &writeImage, 0, 0, area.left, area.top, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFlush(display);
}

} // namespace x11

namespace backend {

using namespace x11;

int ScreenWidth() { return screenWidth; }
int ScreenHeight() { return screenHeight; }
int ScreenBitsPerPixel() { return contentVisual ? 32 : format.bitsPerPixel; }

// The layer asks within the size it last knew; a screen that shrank since refuses the part
// beyond its edge, so the size is brought up to date and the part still on the screen read.
// What lies beyond the edge is never shown, and writes there are cut off by the server.
bool ReadScreen(Rect area, std::uint8_t* pixels, std::ptrdiff_t stride)
{
    if (DisplayLost())
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Rect within{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, screenWidth),
                          std::min(area.bottom, screenHeight)};
        if (within.left >= within.right || within.top >= within.bottom)
            return false;
        const int bytesPerPixel = ScreenBitsPerPixel() / 8;
        std::uint8_t* at = pixels + (within.top - area.top) * stride + (within.left - area.left) * bytesPerPixel;
        if (contentVisual ? ReadContent(within, at, stride) : ReadRoot(within, at, stride))
            return true;
        if (!RefreshScreenSize())
            return false;
    }
    return false;
}

std::uint8_t* CopyScreen(std::ptrdiff_t stride, bool)
{
    if (DisplayLost())
        return nullptr;
    return contentVisual ? LendContent(stride) : CopyRoot(stride);
}

void ReleaseScreenCopy(std::uint8_t* copy)
{
    if (!ReturnContent(copy))
        ReleaseRootCopy(copy);
}

void WriteScreen(Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    if (DisplayLost())
        return;
    if (contentVisual)
        WriteContent(area, pixels, stride);
    else
        WriteRoot(area, pixels, stride);
}

} // namespace backend
