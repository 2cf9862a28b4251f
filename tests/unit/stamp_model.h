// The nozzle stamp computed apart from the program and the layer: the mask's grey values from
// the resource, the tint, and the premultiplied source-over rule, onto a screen of 32 or 16
// bits, or onto a 32-bit copy of the desktop as the program draws where the system composes.
// The tests compare what the program shows with this model, never with its own drawing.
#pragma once

#include "display/win32.h"
#include "resources/resource_ids.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace stamp_model {

struct Point {
    int x;
    int y;
};

struct Rung {
    int size;
    int resource;
    int offset; // of the stamp's corner from the pointer
};
constexpr std::array<Rung, 4> ladder{{{13, IDB_NOZZLE_13, 6}, {19, IDB_NOZZLE_19, 9}, {25, IDB_NOZZLE_25, 12},
                                      {32, IDB_NOZZLE_32, 16}}};

inline const Rung* RungOf(int size)
{
    const auto rung = std::find_if(ladder.begin(), ladder.end(), [size](const Rung& r) { return r.size == size; });
    return rung == ladder.end() ? nullptr : &*rung;
}

inline Point CornerAt(int size, Point at) { return {at.x - RungOf(size)->offset, at.y - RungOf(size)->offset}; }

// The mask's grey values, row 0 at the top, from the bottom-up 32-bit resource.
inline std::vector<int> MaskValues(int size)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(RungOf(size)->resource), RT_BITMAP);
    const auto* dib = static_cast<const BITMAPINFO*>(LockResource(LoadResource(nullptr, found)));
    const auto* bits = reinterpret_cast<const BYTE*>(dib) + dib->bmiHeader.biSize;
    std::vector<int> values;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            values.push_back(bits[((size - 1 - row) * size + column) * 4 + 2]);
    return values;
}

// The source-over rule with a premultiplied source: s + d * (255 - alpha) / 255, rounded.
inline unsigned Over(unsigned source, unsigned dest, unsigned alpha)
{
    return std::min(255u, source + (dest * (255 - alpha) + 127) / 255);
}

// The display's 5- and 6-bit fields widened to 8 bits by repeating their high bits.
inline unsigned Widen5(unsigned v) { return v << 3 | v >> 2; }
inline unsigned Widen6(unsigned v) { return v << 2 | v >> 4; }

// A 16-bit display's layout: 5-6-5, or 5-5-5 with red one bit lower.
struct Layout {
    unsigned redShift;
    unsigned greenBits;
};
constexpr Layout fiveSixFive{11, 6};
constexpr Layout fiveFiveFive{10, 5};

// One stamp pixel: the mask value as the display keeps it, the color scaled by it, the red
// channel as the alpha. At 16 bits the mask arrives as a word of the display's layout and is
// widened again (times 255 over the field's maximum) before the tint.
struct Tinted {
    unsigned red, green, blue, alpha;
};

inline Tinted Tint(unsigned m, COLORREF color, int displayBits, Layout layout = fiveSixFive)
{
    unsigned red = m, green = m, blue = m;
    if (displayBits == 16) {
        const unsigned greenMax = (1u << layout.greenBits) - 1;
        red = blue = (m >> 3) * 255 / 31;
        green = (m >> (8 - layout.greenBits)) * 255 / greenMax;
    }
    return {red * GetRValue(color) / 255, green * GetGValue(color) / 255, blue * GetBValue(color) / 255, red};
}

// A pixel of 32 bits (blue, green, red, fourth byte) with the stamp pixel blended over it.
inline void BlendOnto32(std::uint8_t* pixel, const Tinted& t)
{
    pixel[0] = static_cast<std::uint8_t>(Over(t.blue, pixel[0], t.alpha));
    pixel[1] = static_cast<std::uint8_t>(Over(t.green, pixel[1], t.alpha));
    pixel[2] = static_cast<std::uint8_t>(Over(t.red, pixel[2], t.alpha));
    pixel[3] = static_cast<std::uint8_t>(Over(t.alpha, pixel[3], t.alpha));
}

// A 16-bit word's color widened to 32 bits, and a 32-bit pixel cut to a word, dropping the
// low bits, as a 16-bit screen shows it.
inline void Widened(const std::uint8_t* word16, Layout layout, std::uint8_t* pixel32)
{
    const unsigned word = word16[0] | word16[1] << 8, greenMax = (1u << layout.greenBits) - 1;
    pixel32[0] = static_cast<std::uint8_t>(Widen5(word & 31));
    pixel32[1] = static_cast<std::uint8_t>(layout.greenBits == 6 ? Widen6(word >> 5 & greenMax) : Widen5(word >> 5 & greenMax));
    pixel32[2] = static_cast<std::uint8_t>(Widen5(word >> layout.redShift & 31));
}
inline void Cut(const std::uint8_t* pixel32, Layout layout, std::uint8_t* word16)
{
    const unsigned word = (pixel32[2] >> 3u) << layout.redShift | (pixel32[1] >> (8 - layout.greenBits)) << 5 | pixel32[0] >> 3u;
    word16[0] = static_cast<std::uint8_t>(word);
    word16[1] = static_cast<std::uint8_t>(word >> 8);
}

// One screen pixel after a stamp pixel of mask value m tinted with color lands on it: at 32
// bits directly, at 16 bits on the word's color widened, cut back to the word.
inline void BlendPixel(std::uint8_t* pixel, int bitsPerPixel, unsigned m, COLORREF color, Layout layout = fiveSixFive)
{
    const Tinted t = Tint(m, color, bitsPerPixel, layout);
    if (bitsPerPixel == 32) {
        BlendOnto32(pixel, t);
        return;
    }
    std::uint8_t wide[4]{};
    Widened(pixel, layout, wide);
    BlendOnto32(wide, t);
    Cut(wide, layout, pixel);
}

// A screen's pixels in its own format, rows top to bottom.
struct Screen {
    int width;
    int height;
    int bitsPerPixel;
    int stride;
    std::vector<std::uint8_t> bytes;

    std::uint8_t* Pixel(int x, int y) { return bytes.data() + y * stride + x * bitsPerPixel / 8; }
    const std::uint8_t* Pixel(int x, int y) const { return bytes.data() + y * stride + x * bitsPerPixel / 8; }
};

// Each pixel of the stamp with its corner at the given point, in the order the mask lands:
// upside down, mask row r on screen row size - 1 - r, columns in their order; only the part on
// the screen.
template <typename Paint>
void ForEachStampPixel(const Screen& screen, int size, Point corner, Paint paint)
{
    const std::vector<int> mask = MaskValues(size);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            const int x = corner.x + column, y = corner.y + size - 1 - row;
            if (x >= 0 && y >= 0 && x < screen.width && y < screen.height)
                paint(x, y, static_cast<unsigned>(mask[row * size + column]));
        }
}

// The screen after one stamp with its corner at the given point.
inline void Stamp(Screen& screen, int size, Point corner, COLORREF color, Layout layout = fiveSixFive)
{
    ForEachStampPixel(screen, size, corner, [&](int x, int y, unsigned m) {
        BlendPixel(screen.Pixel(x, y), screen.bitsPerPixel, m, color, layout);
    });
}

// Where the system composes, the program draws on a 32-bit copy of the desktop, with the
// stamp tinted for the display's depth, and the screen shows the copy in its own format.
inline Screen CopyOf(const Screen& desktop, Layout layout = fiveSixFive)
{
    Screen copy{desktop.width, desktop.height, 32, desktop.width * 4, {}};
    copy.bytes.assign(static_cast<std::size_t>(copy.stride * copy.height), 0);
    for (int y = 0; y < desktop.height; ++y)
        for (int x = 0; x < desktop.width; ++x) {
            const std::uint8_t* from = desktop.bytes.data() + y * desktop.stride + x * desktop.bitsPerPixel / 8;
            std::uint8_t* to = copy.Pixel(x, y);
            if (desktop.bitsPerPixel == 32)
                std::copy_n(from, 4, to);
            else
                Widened(from, layout, to);
        }
    return copy;
}

inline void StampOnCopy(Screen& copy, int displayBits, int size, Point corner, COLORREF color, Layout layout = fiveSixFive)
{
    ForEachStampPixel(copy, size, corner,
                      [&](int x, int y, unsigned m) { BlendOnto32(copy.Pixel(x, y), Tint(m, color, displayBits, layout)); });
}

// What a screen like `like` shows of the copy.
inline Screen ShownFrom(const Screen& copy, const Screen& like, Layout layout = fiveSixFive)
{
    Screen shown = like;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            if (shown.bitsPerPixel == 32)
                std::copy_n(copy.Pixel(x, y), 4, shown.Pixel(x, y));
            else
                Cut(copy.Pixel(x, y), layout, shown.Pixel(x, y));
        }
    return shown;
}

} // namespace stamp_model
