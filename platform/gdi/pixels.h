// Pixels of device-dependent bitmaps and of the screen, in the display's format at each
// depth: 1 (black 0, white 1, leftmost pixel in the high bit), 8 (3-3-2), 16 (5-6-5),
// 24 (blue, green, red) and 32 (blue, green, red, fourth byte).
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

COLORREF Read(const std::uint8_t* row, int x, int bitsPerPixel);
void Write(std::uint8_t* row, int x, int bitsPerPixel, COLORREF color);

// Rounded x / 255 for x up to 255 * 255.
constexpr unsigned Div255(unsigned x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

} // namespace platform::pixels
