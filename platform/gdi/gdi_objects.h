// The client-side graphics objects: device contexts, bitmaps and palettes.
#pragma once

#include "internal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
enum class GdiKind { Bitmap, Palette };
struct GdiObject {
    GdiKind kind;
};
} // namespace platform

struct HBITMAP__ : platform::GdiObject {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int stride = 0;
    // DIB sections keep the bottom-up rows that the program writes through their address.
    bool dibSection = false;
    bool bottomUp = false;
    bool stock = false;
    std::unique_ptr<std::uint8_t[]> bits;
    // In place of its own bits: the backend's copy of the whole screen (a snapshot), which
    // the bitmap only reads; drawing into the bitmap first gives it bits of its own.
    std::uint8_t* screenCopy = nullptr;
    HDC selectedInto = nullptr;

    std::uint8_t* Pixels() const { return screenCopy ? screenCopy : bits.get(); }
    std::uint8_t* Row(int y) { return Pixels() + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride; }
    // Distance in memory from one displayed row to the next.
    std::ptrdiff_t RowStep() const { return bottomUp ? -stride : stride; }
    std::size_t Bytes() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

struct HPALETTE__ : platform::GdiObject {
    std::vector<PALETTEENTRY> entries;
    bool stock = false;
    int selections = 0;
};

struct HDC__ {
    enum class Type { Screen, Memory } type;
    HWND window = nullptr; // the window a GetDC context was taken for, or none for the screen
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    // The accumulated bounds of drawing (SetBoundsRect, GetBoundsRect).
    bool accumulating = false;
    bool hasBounds = false;
    RECT bounds{};
};

namespace platform {

bool IsLiveDc(HDC dc);
bool IsLiveBitmap(HGDIOBJ object);
// The depth of the bitmaps compatible with a device context.
int CompatibleBitsPerPixel(HDC dc);
HBITMAP StockBitmap();
// Adds an area just drawn on to the context's bounds, while it accumulates them.
void AccumulateBounds(HDC dc, const RECT& drawn);
void ReleaseDeviceContexts();
void ReleaseBitmapsAndPalettes();
HBITMAP NewBitmap(int width, int height, int bitsPerPixel, bool zeroed);
// A bitmap of the whole screen takes the backend's copy of it, as a window's context
// (ofWindow) or the screen's reads it; false where the backend makes none.
bool TakeScreenCopy(HBITMAP bitmap, bool ofWindow);
// Before anything draws into a bitmap: pixels of its own, the screen copy's given back.
void OwnPixels(HBITMAP bitmap);
// A device-dependent bitmap at the given depth from a packed DIB's header, colors and bits.
HBITMAP BitmapFromDib(const BITMAPINFO* info, const void* bits, int bitsPerPixel);

} // namespace platform
