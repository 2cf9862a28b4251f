// Block transfers and alpha blending between memory contexts and the screen. Screen pixels
// are read and written through the backend one rectangle per call, never pixel by pixel.
#include "gdi_objects.h"
#include "pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {
namespace {

// Rows of pixels in some bitmap or buffer: row y starts at first + y * step, at pixel x0.
struct View {
    std::uint8_t* first;
    std::ptrdiff_t step;
    int x0;
    int bitsPerPixel;

    std::uint8_t* Row(int y) const { return first + y * step; }
};

// Reused between calls so that a stamp makes no heap allocation once warm.
std::vector<std::uint8_t> readScratch;
std::vector<std::uint8_t> writeScratch;

// The drawing area of a context in its own coordinates: a memory context's bitmap, the
// screen's in screen coordinates (where the backend's screen lies in them), a window's the
// part of it on the screen.
RECT Bounds(HDC dc)
{
    if (dc->type == HDC__::Type::Memory)
        return {0, 0, dc->bitmap->width, dc->bitmap->height};
    const RECT screen = FromBackend({0, 0, backend::ScreenWidth(), backend::ScreenHeight()});
    if (!dc->window)
        return screen;
    const RECT area = WindowArea(dc->window);
    return {std::max(area.left, screen.left) - area.left, std::max(area.top, screen.top) - area.top,
            std::min(area.right, screen.right) - area.left, std::min(area.bottom, screen.bottom) - area.top};
}

// Where a context's 0,0 lies in the backend's coordinates.
POINT BackendOffset(HDC dc)
{
    const POINT origin = ScreenOrigin();
    if (dc->window) {
        const RECT area = WindowArea(dc->window);
        return {area.left - origin.x, area.top - origin.y};
    }
    return {-origin.x, -origin.y};
}

View BitmapView(HBITMAP bitmap, int x, int y)
{
    return {bitmap->Row(y), bitmap->RowStep(), x, bitmap->bitsPerPixel};
}

backend::Rect ScreenRect(HDC dc, int x, int y, int width, int height)
{
    const POINT offset = BackendOffset(dc);
    return {offset.x + x, offset.y + y, offset.x + x + width, offset.y + y + height};
}

// A context taken for the window draws on the window's own pixels, one for no window on the
// screen; the two differ where the system composes.
bool ReadSurface(HDC dc, backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t stride)
{
    return dc->window ? backend::ReadWindow(area, pixels, stride) : backend::ReadScreen(area, pixels, stride);
}

void WriteSurface(HDC dc, backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride)
{
    if (dc->window)
        backend::WriteWindow(area, pixels, stride);
    else
        backend::WriteScreen(area, pixels, stride);
}

// False when the screen could not be read (it changed size, or the display went away): the
// buffer then holds older pixels, which must not be blended or written back.
bool ReadScreenInto(std::vector<std::uint8_t>& buffer, HDC dc, int x, int y, int width, int height, View& view)
{
    const int bitsPerPixel = backend::ScreenBitsPerPixel();
    const int stride = pixels::BytesPerRow(width, bitsPerPixel);
    buffer.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    view = {buffer.data(), stride, 0, bitsPerPixel};
    return ReadSurface(dc, ScreenRect(dc, x, y, width, height), buffer.data(), stride);
}

void CopyPixels(const View& to, const View& from, int width, int height)
{
    if (to.bitsPerPixel == from.bitsPerPixel && to.bitsPerPixel % 8 == 0) {
        const int bytes = to.bitsPerPixel / 8;
        for (int y = 0; y < height; ++y)
            std::memmove(to.Row(y) + to.x0 * bytes, from.Row(y) + from.x0 * bytes, static_cast<std::size_t>(width * bytes));
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels::Write(to.Row(y), to.x0 + x, to.bitsPerPixel, pixels::Read(from.Row(y), from.x0 + x, from.bitsPerPixel));
}

void WriteScreenFrom(HDC dc, int x, int y, int width, int height, const View& from)
{
    const int bitsPerPixel = backend::ScreenBitsPerPixel();
    const backend::Rect area = ScreenRect(dc, x, y, width, height);
    if (from.bitsPerPixel == bitsPerPixel && bitsPerPixel % 8 == 0) {
        WriteSurface(dc, area, from.first + from.x0 * (bitsPerPixel / 8), from.step);
        return;
    }
    const int stride = pixels::BytesPerRow(width, bitsPerPixel);
    writeScratch.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    const View staged{writeScratch.data(), stride, 0, bitsPerPixel};
    CopyPixels(staged, from, width, height);
    WriteSurface(dc, area, writeScratch.data(), stride);
}

// Narrows a destination rectangle and its source position so that both lie inside their
// contexts; false when nothing is left.
bool Clip(int& x, int& y, int& width, int& height, int& sourceX, int& sourceY, const RECT& to, const RECT& from)
{
    const int left = std::max({static_cast<int>(to.left) - x, static_cast<int>(from.left) - sourceX, 0});
    const int top = std::max({static_cast<int>(to.top) - y, static_cast<int>(from.top) - sourceY, 0});
    x += left, sourceX += left, width -= left;
    y += top, sourceY += top, height -= top;
    width = std::min({width, static_cast<int>(to.right) - x, static_cast<int>(from.right) - sourceX});
    height = std::min({height, static_cast<int>(to.bottom) - y, static_cast<int>(from.bottom) - sourceY});
    return width > 0 && height > 0;
}

inline std::uint8_t Over(unsigned source, unsigned dest, unsigned inverseAlpha)
{
    return static_cast<std::uint8_t>(std::min(255u, source + pixels::Div255(dest * inverseAlpha)));
}

constexpr std::uint32_t lowBytes = 0x00FF00FF;
// Where the fourth byte of a pixel lies in the word that memcpy makes of it.
constexpr int alphaShift = std::endian::native == std::endian::little ? 24 : 0;

// Over() on two channels at once, one in each 16-bit half of a word: the products stay below
// 65,536, so neither half carries into the other; a sum past 255 sets bit 8 of its half,
// which widens into the 255 it is held to.
inline std::uint32_t OverPair(std::uint32_t source, std::uint32_t dest, std::uint32_t inverseAlpha)
{
    std::uint32_t t = dest * inverseAlpha + 0x00800080u;
    t = ((t + ((t >> 8) & lowBytes)) >> 8) & lowBytes;
    t += source;
    const std::uint32_t carry = t & 0x01000100u;
    return (t | (carry - (carry >> 8))) & lowBytes;
}

// Premultiplied source pixels, one after the other, over each destination pixel of one row.
// The loops are kept plain, over contiguous pixels, so that the compiler vectorises them.
void BlendRow32(std::uint8_t* dest, const std::uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t s, d;
        std::memcpy(&s, source + 4 * x, 4);
        std::memcpy(&d, dest + 4 * x, 4);
        // Blue and red make one pair, green and alpha the other, in either byte order.
        const std::uint32_t inverse = 255u - ((s >> alphaShift) & 255u);
        const std::uint32_t out = OverPair(s & lowBytes, d & lowBytes, inverse) |
                                  OverPair((s >> 8) & lowBytes, (d >> 8) & lowBytes, inverse) << 8;
        std::memcpy(dest + 4 * x, &out, 4);
    }
}

template <pixels::Layout16 layout>
void BlendRow16(std::uint8_t* dest, const std::uint8_t* source, int width)
{
    constexpr unsigned greenMask = (1u << layout.greenBits) - 1;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = source + 4 * x;
        const unsigned word = dest[2 * x] | (dest[2 * x + 1] << 8);
        const unsigned inverse = 255u - s[3];
        const unsigned r = Over(s[2], pixels::Widen5((word >> layout.redShift) & 31), inverse);
        const unsigned g = Over(s[1], pixels::Widen((word >> 5) & greenMask, layout.greenBits), inverse);
        const unsigned b = Over(s[0], pixels::Widen5(word & 31), inverse);
        const unsigned out = pixels::Word16(r, g, b, layout);
        dest[2 * x] = static_cast<std::uint8_t>(out);
        dest[2 * x + 1] = static_cast<std::uint8_t>(out >> 8);
    }
}

void BlendRowAnyDepth(const View& dest, int y, const std::uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = source + 4 * x;
        const COLORREF d = pixels::Read(dest.Row(y), dest.x0 + x, dest.bitsPerPixel);
        const unsigned inverse = 255u - s[3];
        pixels::Write(dest.Row(y), dest.x0 + x, dest.bitsPerPixel,
                      RGB(Over(s[2], GetRValue(d), inverse), Over(s[1], GetGValue(d), inverse),
                          Over(s[0], GetBValue(d), inverse)));
    }
}

// The source pixels that land on one destination row, one after the other, premultiplied
// after the constant alpha, ready for the rules above. A stamp, drawn at its own size with
// full constant alpha, is used where it lies; stretched or faded rows are staged.
const std::uint8_t* PreparedSourceRow(const std::uint8_t* row, const std::vector<int>& columns, bool straight,
                                      BLENDFUNCTION blend, std::vector<std::uint8_t>& staging)
{
    const bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
    const int count = static_cast<int>(columns.size());
    if (straight && perPixel && blend.SourceConstantAlpha == 255)
        return row + 4 * columns.front();
    staging.resize(static_cast<std::size_t>(count) * 4);
    const unsigned constant = blend.SourceConstantAlpha;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* s = row + 4 * columns[static_cast<std::size_t>(i)];
        std::uint8_t* p = staging.data() + 4 * i;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(pixels::Div255(s[c] * constant));
        p[3] = static_cast<std::uint8_t>(perPixel ? pixels::Div255(s[3] * constant) : constant);
    }
    return staging.data();
}

std::vector<int> sourceColumns;
std::vector<std::uint8_t> sourceStaging;

// The snapshot's case: the whole screen, as it lies, into a bitmap of its size; the backend
// may then have a copy of it ready.
bool IsWholeScreenCopy(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY)
{
    if (source->type != HDC__::Type::Screen || dest->type != HDC__::Type::Memory || x != 0 || y != 0)
        return false;
    const backend::Rect area = ScreenRect(source, sourceX, sourceY, width, height);
    return area.left == 0 && area.top == 0 && area.right == backend::ScreenWidth() &&
           area.bottom == backend::ScreenHeight() && width == dest->bitmap->width && height == dest->bitmap->height;
}

} // namespace
} // namespace platform

using namespace platform;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    if (!IsLiveDc(dest) || !IsLiveDc(source) || rop != SRCCOPY || Failing("BitBlt")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Clip(x, y, width, height, sourceX, sourceY, Bounds(dest), Bounds(source)))
        return TRUE;
    const int screenBits = backend::ScreenBitsPerPixel();
    if (IsWholeScreenCopy(dest, x, y, width, height, source, sourceX, sourceY) &&
        TakeScreenCopy(dest->bitmap, source->window != nullptr)) {
        AccumulateBounds(dest, {x, y, x + width, y + height});
        return TRUE;
    }
    if (dest->type == HDC__::Type::Memory)
        OwnPixels(dest->bitmap);
    if (source->type == HDC__::Type::Screen && dest->type == HDC__::Type::Memory && !dest->bitmap->bottomUp &&
        dest->bitmap->bitsPerPixel == screenBits && screenBits % 8 == 0) {
        // The screen's rows go straight into the bitmap, with no staging copy.
        const View to = BitmapView(dest->bitmap, x, y);
        if (!ReadSurface(source, ScreenRect(source, sourceX, sourceY, width, height), to.first + to.x0 * (screenBits / 8),
                         to.step)) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        AccumulateBounds(dest, {x, y, x + width, y + height});
        return TRUE;
    }
    View from{};
    if (source->type == HDC__::Type::Memory) {
        from = BitmapView(source->bitmap, sourceX, sourceY);
    } else if (!ReadScreenInto(readScratch, source, sourceX, sourceY, width, height, from)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (dest->type == HDC__::Type::Memory)
        CopyPixels(BitmapView(dest->bitmap, x, y), from, width, height);
    else
        WriteScreenFrom(dest, x, y, width, height, from);
    AccumulateBounds(dest, {x, y, x + width, y + height});
    return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    const bool valid = IsLiveDc(dest) && IsLiveDc(source) && source->type == HDC__::Type::Memory &&
                       source->bitmap->bitsPerPixel == 32 && blend.BlendOp == AC_SRC_OVER && width >= 0 &&
                       height >= 0 && sourceWidth > 0 && sourceHeight > 0 && sourceX >= 0 && sourceY >= 0 &&
                       sourceX + sourceWidth <= source->bitmap->width &&
                       sourceY + sourceHeight <= source->bitmap->height;
    if (!valid || Failing("AlphaBlend")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clip the destination; the source follows by the scale of the two rectangles. An empty
    // destination is a blend of nothing.
    const RECT bounds = Bounds(dest);
    const int left = std::max<int>(x, bounds.left), top = std::max<int>(y, bounds.top);
    const int right = std::min<int>(x + width, bounds.right), bottom = std::min<int>(y + height, bounds.bottom);
    if (left >= right || top >= bottom)
        return TRUE;
    const int clippedWidth = right - left, clippedHeight = bottom - top;
    sourceColumns.resize(static_cast<std::size_t>(clippedWidth));
    for (int i = 0; i < clippedWidth; ++i)
        sourceColumns[static_cast<std::size_t>(i)] = sourceX + (left - x + i) * sourceWidth / width;

    const bool toScreen = dest->type == HDC__::Type::Screen;
    View to{};
    if (!toScreen) {
        OwnPixels(dest->bitmap);
        to = BitmapView(dest->bitmap, left, top);
    } else if (!ReadScreenInto(readScratch, dest, left, top, clippedWidth, clippedHeight, to)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    HBITMAP from = source->bitmap;
    const bool straight = sourceWidth == width;
    const auto blendRow16 = pixels::ScreenLayout16().greenBits == 5 ? BlendRow16<pixels::rgb555> : BlendRow16<pixels::rgb565>;
    for (int row = 0; row < clippedHeight; ++row) {
        const int sourceRow = sourceY + (top - y + row) * sourceHeight / height;
        const std::uint8_t* s = PreparedSourceRow(from->Row(sourceRow), sourceColumns, straight, blend, sourceStaging);
        std::uint8_t* d = to.Row(row) + to.x0 * (to.bitsPerPixel / 8);
        switch (to.bitsPerPixel) {
        case 32: BlendRow32(d, s, clippedWidth); break;
        case 16: blendRow16(d, s, clippedWidth); break;
        default: BlendRowAnyDepth(to, row, s, clippedWidth); break;
        }
    }
    if (toScreen)
        WriteSurface(dest, ScreenRect(dest, left, top, clippedWidth, clippedHeight), to.first, to.step);
    AccumulateBounds(dest, {left, top, right, bottom});
    return TRUE;
}
