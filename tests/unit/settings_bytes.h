// Settings files as the tests lay them down: the exact bytes of a first start, and files of any
// content in the same layout (count, five one-byte fields, the slots, sixteen custom colors).
#pragma once

#include "display/win32.h"

#include <array>
#include <cstdint>
#include <vector>

namespace settings_bytes {

// The file, and where a save keeps a file that did not load.
constexpr const char* settingsFile = "settings.dat";
constexpr const char* backupFile = "settings.dat.bak";

// The ring of a first start; its last slot is the custom slot.
constexpr std::array<COLORREF, 11> defaultSlots{
    0x00000000, 0x000000FF, 0x00008000, 0x00800000, 0x00002850, 0x0000FFFF,
    0x00800080, 0x000080FF, 0x00FFFFFF, 0x00808080, 0x00FFFF00,
};

// What a first start followed by "s" and Escape writes, written out byte by byte.
inline std::vector<std::uint8_t> FirstStartFile()
{
    std::vector<std::uint8_t> bytes{
        0x0B, 0x00, 0x01, 0x00, 0x13, 0x00,
        0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x50, 0x28, 0x00,
        0xFF, 0xFF, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80,
        0x00, 0xFF, 0xFF,
    };
    bytes.resize(87, 0x00); // the sixteen custom colors, black
    return bytes;
}

// The content of a file, field by field; the defaults are those of a first start.
struct Settings {
    std::uint8_t currentSlot = 0;
    std::uint8_t mirrorCursor = 1;
    std::uint8_t muted = 0;
    std::uint8_t nozzleSize = 19;
    std::uint8_t customSlotFilled = 0;
    std::vector<COLORREF> slots{defaultSlots.begin(), defaultSlots.end()};
    std::array<COLORREF, 16> customColors{};
};

inline std::vector<std::uint8_t> Encode(const Settings& settings)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(settings.slots.size()), settings.currentSlot,
                                    settings.mirrorCursor, settings.muted, settings.nozzleSize,
                                    settings.customSlotFilled};
    const auto put = [&bytes](COLORREF color) {
        bytes.push_back(static_cast<std::uint8_t>(color));
        bytes.push_back(static_cast<std::uint8_t>(color >> 8));
        bytes.push_back(static_cast<std::uint8_t>(color >> 16));
    };
    for (COLORREF color : settings.slots)
        put(color);
    for (COLORREF color : settings.customColors)
        put(color);
    return bytes;
}

// The same file with bytes after its end, which a load ignores and a save drops.
inline std::vector<std::uint8_t> WithTrailingBytes(std::vector<std::uint8_t> bytes)
{
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE});
    return bytes;
}

// The same file one byte short of its length, which no load accepts.
inline std::vector<std::uint8_t> ShortByOne(std::vector<std::uint8_t> bytes)
{
    bytes.pop_back();
    return bytes;
}

// Every field and every byte of every color differs from the defaults and from each other, so
// that a swapped field or color byte shows.
inline Settings Distinctive()
{
    Settings settings{.currentSlot = 2,
                      .mirrorCursor = 0,
                      .muted = 1,
                      .nozzleSize = 32,
                      .customSlotFilled = 1,
                      .slots = {0x00030201, 0x00060504, 0x00090807, 0x000C0B0A, 0x000F0E0D}};
    for (std::size_t j = 0; j < settings.customColors.size(); ++j)
        settings.customColors[j] = 0x00C0B0A0 + 0x00010101 * static_cast<COLORREF>(j);
    return settings;
}

// The largest ring a file can hold: the count byte is unsigned. Its last slot is current.
inline Settings FullRing()
{
    Settings settings{.currentSlot = 254, .slots = {}};
    for (COLORREF i = 0; i < 255; ++i)
        settings.slots.push_back(0x00FF0000 - (i << 8) + i);
    return settings;
}

} // namespace settings_bytes
