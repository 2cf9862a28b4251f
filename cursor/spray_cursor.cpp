#include "cursor/spray_cursor.h"
#include "app/app_state.h"
#include "colors/slot_ring.h"
#include "display/pixel_layout.h"
#include "display/screen_surface.h"
#include "resources/resource_ids.h"

#include <array>
#include <utility>

namespace {

constexpr COLORREF keyRed = 0x000000FF;
constexpr BYTE brightnessThreshold = 128;
constexpr DWORD hotspotX = 6;
constexpr DWORD mirroredHotspotX = 25;
constexpr DWORD hotspotY = 9;
constexpr int cursorSize = 32;
constexpr LONG bufferBytes = cursorSize * cursorSize * 4;
constexpr UINT paletteBlockFlags = 0x0042; // GMEM_MOVEABLE | GMEM_ZEROINIT

bool IsLight(COLORREF color)
{
    return GetRValue(color) > brightnessThreshold || GetGValue(color) > brightnessThreshold ||
           GetBValue(color) > brightnessThreshold;
}

// The screen's depth, or 0 when the screen context cannot be had or given back.
int ScreenDepth()
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 0;
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    return ReleaseDC(nullptr, screen) == 0 ? 0 : depth;
}

void DeleteIfAny(HGDIOBJ object)
{
    if (object)
        DeleteObject(object);
}

// The mask as a 1-bit bitmap: a memory context starts with a monochrome bitmap, so one
// compatible with it is monochrome too, and a copy into it turns the source's white (its
// background color) into 1 and every other pixel into 0.
HBITMAP MonochromeCopy(HBITMAP mask)
{
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HBITMAP monochrome = from && to ? CreateCompatibleBitmap(to, cursorSize, cursorSize) : nullptr;
    if (monochrome) {
        HGDIOBJ oldFrom = SelectObject(from, mask);
        HGDIOBJ oldTo = SelectObject(to, monochrome);
        const BOOL copied = BitBlt(to, 0, 0, cursorSize, cursorSize, from, 0, 0, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        if (!copied) {
            DeleteObject(monochrome);
            monochrome = nullptr;
        }
    }
    if (to)
        DeleteDC(to);
    if (from)
        DeleteDC(from);
    return monochrome;
}

// Lets go of a cursor that SetCursor has just made current. Under the system's own calls a
// cursor is destroyed only once the next one has taken its place, since a Win32
// implementation may take the pointer away when the current cursor is destroyed, as Wine does.
void ReleaseShownCursor(HCURSOR cursor)
{
    if (!SystemWin32()) {
        DestroyCursor(cursor);
        return;
    }
    if (appState.shownCursor)
        DestroyCursor(appState.shownCursor);
    appState.shownCursor = cursor;
}

} // namespace

HPALETTE CreatePaletteFromDib(const BITMAPINFO* packedDib, std::int32_t* entryCount)
{
    const BITMAPINFOHEADER& header = packedDib->bmiHeader;
    DWORD count = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    if (header.biClrUsed != 0)
        count = header.biClrUsed;
    *entryCount = static_cast<std::int32_t>(count);
    if (count == 0)
        return nullptr;

    HGLOBAL block = GlobalAlloc(paletteBlockFlags, 8 + 4 * count);
    if (!block)
        return nullptr;
    auto* logical = static_cast<LOGPALETTE*>(GlobalLock(block));
    if (!logical) {
        GlobalFree(block);
        return nullptr;
    }
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(packedDib) + sizeof(BITMAPINFOHEADER));
    for (DWORD i = 0; i < count; ++i)
        logical->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    HPALETTE palette = CreatePalette(logical);
    GlobalUnlock(block);
    GlobalFree(block);
    return palette;
}

HBITMAP LoadBitmapResource(HINSTANCE module, int resourceNumber, HPALETTE* palette)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(resourceNumber), RT_BITMAP);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return nullptr;
    const auto* packedDib = static_cast<const BITMAPINFO*>(LockResource(loaded));
    if (!packedDib)
        return nullptr;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return nullptr;

    std::int32_t entries = 0;
    *palette = CreatePaletteFromDib(packedDib, &entries);
    // The screen context goes back with the palette it came with: a common context that still
    // held ours would keep it alive past its deletion on some systems.
    HPALETTE screenPalette = nullptr;
    if (*palette) {
        screenPalette = SelectPalette(screen, *palette, FALSE);
        if (!screenPalette) {
            ReleaseDC(nullptr, screen);
            return nullptr;
        }
        if (RealizePalette(screen) == GDI_ERROR) {
            SelectPalette(screen, screenPalette, FALSE);
            ReleaseDC(nullptr, screen);
            return nullptr;
        }
    }
    const BYTE* pixels = reinterpret_cast<const BYTE*>(packedDib) + packedDib->bmiHeader.biSize + 4 * entries;
    HBITMAP bitmap = CreateDIBitmap(screen, &packedDib->bmiHeader, CBM_INIT, pixels, packedDib, DIB_RGB_COLORS);
    if (screenPalette)
        SelectPalette(screen, screenPalette, FALSE);
    ReleaseDC(nullptr, screen);
    FreeResource(loaded);
    return bitmap;
}

std::int32_t ReplaceBitmapColor(HBITMAP bitmap, COLORREF from, COLORREF to)
{
    std::array<BYTE, bufferBytes> buffer;
    const LONG bytes = GetBitmapBits(bitmap, bufferBytes, buffer.data());
    if (bytes == 0)
        return -1;
    const int depth = ScreenDepth();
    if (depth == 0)
        return -1;

    std::int32_t count = 0;
    if (depth == 32) {
        for (LONG i = 0; i < bytes / pixel32::bytesPerPixel; ++i) {
            BYTE* pixel = &buffer[static_cast<std::size_t>(i * pixel32::bytesPerPixel)];
            if (RGB(pixel[pixel32::red], pixel[pixel32::green], pixel[pixel32::blue]) != from)
                continue;
            pixel[pixel32::red] = GetRValue(to);
            pixel[pixel32::green] = GetGValue(to);
            pixel[pixel32::blue] = GetBValue(to);
            ++count;
        }
    } else if (depth == 16) {
        const pixel16::Layout layout = PixelLayout16();
        const std::uint16_t match = pixel16::WordOfColor(layout, GetRValue(from), GetGValue(from), GetBValue(from));
        const std::uint16_t replacement = pixel16::WordOfColor(layout, GetRValue(to), GetGValue(to), GetBValue(to));
        for (LONG i = 0; i < bytes / pixel16::bytesPerPixel; ++i) {
            BYTE* pixel = &buffer[static_cast<std::size_t>(i * pixel16::bytesPerPixel)];
            if (pixel16::Read(pixel) != match)
                continue;
            pixel16::Write(pixel, replacement);
            ++count;
        }
    }
    if (SetBitmapBits(bitmap, static_cast<DWORD>(bytes), buffer.data()) == 0)
        return -1;
    return count;
}

std::int32_t MirrorCursorBitmap(HBITMAP bitmap)
{
    std::array<BYTE, bufferBytes> buffer;
    const LONG bytes = GetBitmapBits(bitmap, bufferBytes, buffer.data());
    if (bytes == 0)
        return 0;
    const int depth = ScreenDepth();
    if (depth == 0)
        return 0;

    const int bytesPerPixel = depth == 32 ? pixel32::bytesPerPixel : depth == 16 ? pixel16::bytesPerPixel : 0;
    if (bytesPerPixel != 0) {
        for (LONG i = 0; i < bytes / bytesPerPixel; ++i) {
            const LONG column = i % cursorSize;
            if (column >= cursorSize / 2)
                continue;
            const LONG partner = i - column + (cursorSize - 1 - column);
            for (int b = 0; b < bytesPerPixel; ++b)
                std::swap(buffer[static_cast<std::size_t>(i * bytesPerPixel + b)],
                          buffer[static_cast<std::size_t>(partner * bytesPerPixel + b)]);
        }
    }
    return SetBitmapBits(bitmap, static_cast<DWORD>(bytes), buffer.data()) != 0 ? 1 : 0;
}

HCURSOR CreateSprayCursor(HBITMAP color, HBITMAP mask, DWORD hotX, DWORD hotY)
{
    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = hotX;
    info.yHotspot = hotY;
    info.hbmMask = mask;
    info.hbmColor = color;
    if (!SystemWin32())
        return CreateIconIndirect(&info);
    // A Win32 implementation may read a display-depth mask's white as opaque black, as Wine
    // does; a monochrome mask means the same to all of them.
    HBITMAP monochrome = MonochromeCopy(mask);
    if (!monochrome)
        return nullptr;
    info.hbmMask = monochrome;
    HCURSOR cursor = CreateIconIndirect(&info);
    DeleteObject(monochrome);
    return cursor;
}

HCURSOR BuildSprayCursor(COLORREF color)
{
    const int pictureNumber = IsLight(color) ? IDB_CAN_PLAIN : IDB_CAN_OUTLINED;
    HPALETTE picturePalette = nullptr;
    HPALETTE maskPalette = nullptr;

    HBITMAP picture = LoadBitmapResource(appState.instance, pictureNumber, &picturePalette);
    if (!picture) {
        DeleteIfAny(picturePalette);
        return nullptr;
    }
    HBITMAP mask = LoadBitmapResource(appState.instance, IDB_CAN_MASK, &maskPalette);
    if (!mask) {
        DeleteObject(picture);
        DeleteIfAny(picturePalette);
        DeleteIfAny(maskPalette);
        return nullptr;
    }
    const auto deleteAll = [&] {
        DeleteObject(picture);
        DeleteIfAny(picturePalette);
        DeleteObject(mask);
        DeleteIfAny(maskPalette);
    };

    if (ReplaceBitmapColor(picture, keyRed, color) == -1) {
        deleteAll();
        return nullptr;
    }
    DWORD hotX = hotspotX;
    if (appState.mirrorCursor != 0) {
        hotX = mirroredHotspotX;
        if (MirrorCursorBitmap(picture) == 0 || MirrorCursorBitmap(mask) == 0) {
            deleteAll();
            return nullptr;
        }
    }
    HCURSOR cursor = CreateSprayCursor(picture, mask, hotX, hotspotY);
    SetCursor(cursor);
    ReleaseShownCursor(cursor);
    deleteAll();
    return cursor;
}

void ToggleMirror()
{
    appState.mirrorCursor = appState.mirrorCursor == 0 ? 1 : 0;
    SelectSlot(appState.currentSlot);
}
