// The display pixel layouts that the stamp and the cursor read and write in device-dependent
// bitmaps: 32 bits (blue, green, red, a fourth byte left alone) and 16 bits (5-6-5 words).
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
constexpr unsigned Red5(std::uint16_t word) { return word >> 11; }
constexpr unsigned Green6(std::uint16_t word) { return (word >> 5) & 63u; }
constexpr unsigned Blue5(std::uint16_t word) { return word & 31u; }
constexpr std::uint16_t Word(unsigned red5, unsigned green6, unsigned blue5)
{
    return static_cast<std::uint16_t>(red5 * 2048u + green6 * 32u + blue5);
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
