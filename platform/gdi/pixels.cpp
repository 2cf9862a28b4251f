#include "pixels.h"
#include "backend.h"

namespace platform::pixels {

Layout16 ScreenLayout16() { return backend::Screen555() ? rgb555 : rgb565; }

COLORREF Read(const std::uint8_t* row, int x, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 32:
    case 24: {
        const std::uint8_t* p = row + x * (bitsPerPixel / 8);
        return RGB(p[2], p[1], p[0]);
    }
    case 16:
        return Read16(row[2 * x] | (row[2 * x + 1] << 8), ScreenLayout16());
    case 8: {
        const unsigned v = row[x];
        const unsigned r = v >> 5, g = (v >> 2) & 7, b = v & 3;
        return RGB(static_cast<BYTE>(r * 255 / 7), static_cast<BYTE>(g * 255 / 7), static_cast<BYTE>(b * 85));
    }
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    default:
        return 0;
    }
}

void Write(std::uint8_t* row, int x, int bitsPerPixel, COLORREF color)
{
    const unsigned r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (bitsPerPixel) {
    case 32:
        row[4 * x + 3] = 0;
        [[fallthrough]];
    case 24: {
        std::uint8_t* p = row + x * (bitsPerPixel / 8);
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        break;
    }
    case 16: {
        const unsigned word = Word16(r, g, b, ScreenLayout16());
        row[2 * x] = static_cast<std::uint8_t>(word);
        row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
        break;
    }
    case 8:
        row[x] = static_cast<std::uint8_t>((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
        break;
    case 1: {
        // Monochrome keeps white (the default background color) as 1 and all else as 0.
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        if (color == RGB(255, 255, 255))
            row[x / 8] |= bit;
        else
            row[x / 8] &= static_cast<std::uint8_t>(~bit);
        break;
    }
    default:
        break;
    }
}

} // namespace platform::pixels
