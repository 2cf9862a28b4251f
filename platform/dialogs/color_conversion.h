// The color dialog's colors: its 48 basic colors, and hue, saturation and luminosity as the
// system's dialog counts them (0 to 240, hue to 239) converted to and from red, green and blue.
#pragma once

#include "win32_api.h"

#include <array>

namespace dialogs {

// The basic colors, row by row, eight to a row.
constexpr int basicColumns = 8;
constexpr int basicRows = 6;
constexpr std::array<COLORREF, basicColumns * basicRows> basicColors{
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

constexpr int hlsMax = 240;
constexpr int hueMax = hlsMax - 1;
// Where a grey, which has no hue, keeps its hue.
constexpr int greyHue = hlsMax * 2 / 3;

struct Hls {
    int hue;
    int luminosity;
    int saturation;

    bool operator==(const Hls&) const = default;
};

Hls RgbToHls(COLORREF color);
COLORREF HlsToRgb(Hls hls);

} // namespace dialogs
