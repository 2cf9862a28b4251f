// The display pixel layouts that the stamp and the cursor read and write in device-dependent
// bitmaps: 32 bits (blue, green, red, a fourth byte left alone) and 16 bits, whose words hold
// 5-6-5 or 5-5-5 fields, whichever the display keeps.
#pragma once

#include <cstdint>

namespace pixel32 {
constexpr int bytesPerPixel = 4;
constexpr int blue = 0;
constexpr int green = 1;
constexpr int red = 2;
} // namespace pixel32

namespace pixel16 {
constexpr int bytesPerPixel = 2;

// Red above green above blue, blue in bits 4 to 0 and green from bit 5; 5-6-5 has red in bits
// 15 to 11, 5-5-5 in bits 14 to 10 with a 5-bit green.
struct Layout {
    unsigned redShift;
    unsigned greenBits;
};
constexpr Layout rgb565{11, 6};
constexpr Layout rgb555{10, 5};

constexpr unsigned GreenMax(Layout layout) { return (1u << layout.greenBits) - 1; }
constexpr unsigned Red5(Layout layout, std::uint16_t word) { return (word >> layout.redShift) & 31u; }
constexpr unsigned Green(Layout layout, std::uint16_t word) { return (word >> 5) & GreenMax(layout); }
constexpr unsigned Blue5(std::uint16_t word) { return word & 31u; }
constexpr std::uint16_t Word(Layout layout, unsigned red5, unsigned green, unsigned blue5)
{
    return static_cast<std::uint16_t>((red5 << layout.redShift) | (green << 5) | blue5);
}
// The word of a color: the high bits of its red, green and blue bytes.
constexpr std::uint16_t WordOfColor(Layout layout, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return Word(layout, red >> 3u, green >> (8 - layout.greenBits), blue >> 3u);
}
constexpr std::uint16_t Read(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
constexpr void Write(std::uint8_t* bytes, std::uint16_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
}
} // namespace pixel16
