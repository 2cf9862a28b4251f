// Hue, luminosity and saturation in whole numbers, each quotient rounded to the nearest, as
// the system's own conversion does: a grey takes greyHue and no saturation.
#include "dialogs/color_conversion.h"

#include <algorithm>

namespace dialogs {
namespace {

constexpr int rgbMax = 255;

// The rounded quotient of two non-negative numbers.
constexpr int Rounded(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }

// A channel's level (0 to hlsMax) at a hue between the two levels a luminosity and saturation
// give, along the six sectors of the hue circle.
int HueLevel(int low, int high, int hue)
{
    if (hue < 0)
        hue += hlsMax;
    if (hue > hlsMax)
        hue -= hlsMax;
    constexpr int sector = hlsMax / 6;
    if (hue < sector)
        return low + ((high - low) * hue + sector / 2) / sector;
    if (hue < hlsMax / 2)
        return high;
    if (hue < hlsMax * 2 / 3)
        return low + ((high - low) * (hlsMax * 2 / 3 - hue) + sector / 2) / sector;
    return low;
}

int ToChannel(int level) { return Rounded(level * rgbMax, hlsMax); }

} // namespace

Hls RgbToHls(COLORREF color)
{
    const int red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    const int high = std::max({red, green, blue}), low = std::min({red, green, blue});
    const int luminosity = ((high + low) * hlsMax + rgbMax) / (2 * rgbMax);
    if (high == low)
        return {greyHue, luminosity, 0};
    const int spread = high - low;
    const int saturation = luminosity <= hlsMax / 2 ? Rounded(spread * hlsMax, high + low)
                                                    : Rounded(spread * hlsMax, 2 * rgbMax - high - low);
    // How far each channel lies below the highest, in sixths of the hue circle.
    auto below = [&](int channel) { return Rounded((high - channel) * (hlsMax / 6), spread); };
    int hue = red == high     ? below(blue) - below(green)
              : green == high ? hlsMax / 3 + below(red) - below(blue)
                              : hlsMax * 2 / 3 + below(green) - below(red);
    if (hue < 0)
        hue += hlsMax;
    if (hue > hlsMax)
        hue -= hlsMax;
    return {hue, luminosity, saturation};
}

COLORREF HlsToRgb(Hls hls)
{
    const int luminosity = hls.luminosity, saturation = hls.saturation;
    if (saturation == 0) {
        const auto level = static_cast<BYTE>(luminosity * rgbMax / hlsMax);
        return RGB(level, level, level);
    }
    const int high = luminosity <= hlsMax / 2 ? Rounded(luminosity * (hlsMax + saturation), hlsMax)
                                              : luminosity + saturation - Rounded(luminosity * saturation, hlsMax);
    const int low = 2 * luminosity - high;
    return RGB(static_cast<BYTE>(ToChannel(HueLevel(low, high, hls.hue + hlsMax / 3))),
               static_cast<BYTE>(ToChannel(HueLevel(low, high, hls.hue))),
               static_cast<BYTE>(ToChannel(HueLevel(low, high, hls.hue - hlsMax / 3))));
}

} // namespace dialogs
