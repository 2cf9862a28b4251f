// Pixels of device-dependent bitmaps and of the screen, in the display's format at each
// depth: 1 (black 0, white 1, leftmost pixel in the high bit), 8 (3-3-2), 16 (5-6-5, or 5-5-5
// on a screen that keeps that), 24 (blue, green, red) and 32 (blue, green, red, fourth byte).
#pragma once

#include "win32_api.h"

#include <cstddef>
#include <cstdint>

namespace platform::pixels {

// Device-dependent rows are filled out to a multiple of two bytes.
constexpr int BytesPerRow(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 15) / 16) * 2; }
// Rows of device-independent bitmaps are filled out to a multiple of four bytes.
constexpr int DibBytesPerRow(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

constexpr std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
constexpr std::uint8_t Widen6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// The screen's 16-bit layout: the green field's width and the red field's shift.
struct Layout16 {
    int greenBits;
    int redShift;
};
constexpr Layout16 rgb565{6, 11};
constexpr Layout16 rgb555{5, 10};
Layout16 ScreenLayout16();

constexpr std::uint8_t Widen(unsigned v, int bits) { return bits == 6 ? Widen6(v) : Widen5(v); }
constexpr COLORREF Read16(unsigned word, Layout16 layout)
{
    const unsigned greenMask = (1u << layout.greenBits) - 1;
    return RGB(Widen5((word >> layout.redShift) & 31), Widen((word >> 5) & greenMask, layout.greenBits),
               Widen5(word & 31));
}
constexpr unsigned Word16(unsigned red, unsigned green, unsigned blue, Layout16 layout)
{
    return ((red >> 3) << layout.redShift) | ((green >> (8 - layout.greenBits)) << 5) | (blue >> 3);
}

COLORREF Read(const std::uint8_t* row, int x, int bitsPerPixel);
void Write(std::uint8_t* row, int x, int bitsPerPixel, COLORREF color);

// Rounded x / 255 for x up to 255 * 255.
constexpr unsigned Div255(unsigned x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

} // namespace platform::pixels
