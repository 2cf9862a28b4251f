// Bitmaps: device-dependent ones in the display's format, converted from DIBs or made
// compatible with a context; 32-bit DIB sections that the program writes directly; palettes.
#include "gdi_objects.h"
#include "pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {
namespace {

// The live bitmaps and palettes: a handful at any time, so a plain list does.
std::vector<GdiObject*> objects;

bool IsObject(const GdiObject* object) { return std::find(objects.begin(), objects.end(), object) != objects.end(); }

void Register(GdiObject* object, ObjectKind kind)
{
    objects.push_back(object);
    ObjectCreated(kind);
}

void Unregister(GdiObject* object)
{
    const auto found = std::find(objects.begin(), objects.end(), object);
    *found = objects.back();
    objects.pop_back();
}

// Each stamp makes and deletes two bitmaps of at most 32 x 32 pixels. Bitmaps that small get
// a block of that size, and deleted ones are kept for the next, so a stroke does not go to
// the heap for them; larger ones (a snapshot of the screen) are freed at once.
constexpr std::size_t smallBitmapBytes = 32 * 32 * 4;
constexpr std::size_t keptSmallBitmaps = 8;
std::vector<std::unique_ptr<HBITMAP__>> spareBitmaps;

HBITMAP__* TakeBitmap(std::size_t bytes)
{
    if (bytes <= smallBitmapBytes && !spareBitmaps.empty()) {
        HBITMAP__* bitmap = spareBitmaps.back().release();
        spareBitmaps.pop_back();
        return bitmap;
    }
    auto* bitmap = new HBITMAP__;
    bitmap->bits = std::make_unique_for_overwrite<std::uint8_t[]>(std::max(bytes, smallBitmapBytes));
    return bitmap;
}

void DiscardBitmap(HBITMAP__* bitmap)
{
    if (bitmap->screenCopy) {
        backend::ReleaseScreenCopy(bitmap->screenCopy);
        bitmap->screenCopy = nullptr;
    }
    if (bitmap->Bytes() <= smallBitmapBytes && spareBitmaps.size() < keptSmallBitmaps)
        spareBitmaps.emplace_back(bitmap);
    else
        delete bitmap;
}

HPALETTE__ defaultPalette = [] {
    HPALETTE__ palette;
    palette.kind = GdiKind::Palette;
    palette.stock = true;
    return palette;
}();

// The color of entry i of a DIB's color table; an index beyond it reads as black.
COLORREF TableColor(const BITMAPINFO* info, unsigned index, unsigned count)
{
    if (index >= count)
        return 0;
    const RGBQUAD& quad = info->bmiColors[index];
    return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
}

COLORREF DibPixel(const BITMAPINFO* info, const std::uint8_t* row, int x, unsigned colors)
{
    switch (info->bmiHeader.biBitCount) {
    case 1: return TableColor(info, (row[x / 8] >> (7 - x % 8)) & 1, colors);
    case 4: return TableColor(info, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15, colors);
    case 8: return TableColor(info, row[x], colors);
    case 16: {
        const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
        return RGB(pixels::Widen5((word >> 10) & 31), pixels::Widen5((word >> 5) & 31), pixels::Widen5(word & 31));
    }
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return 0;
    }
}

// 24- and 32-bit DIB pixels (blue, green, red) straight into a 32- or 16-bit row, as
// pixels::Write stores them; the loops are kept plain so that the compiler vectorises them.
template <int sourceBytes>
void DirectRowTo32(std::uint8_t* row, const std::uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = source + sourceBytes * x;
        std::uint8_t* p = row + 4 * x;
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
        p[3] = 0;
    }
}

// From 32 bits a pixel is a word whose fourth byte is cleared.
template <>
void DirectRowTo32<4>(std::uint8_t* row, const std::uint8_t* source, int width)
{
    constexpr std::uint32_t colorBytes = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, source + 4 * x, 4);
        pixel &= colorBytes;
        std::memcpy(row + 4 * x, &pixel, 4);
    }
}

template <int sourceBytes, pixels::Layout16 layout>
void DirectRowTo16(std::uint8_t* row, const std::uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* s = source + sourceBytes * x;
        const unsigned word = pixels::Word16(s[2], s[1], s[0], layout);
        row[2 * x] = static_cast<std::uint8_t>(word);
        row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

using DirectRow = void (*)(std::uint8_t*, const std::uint8_t*, int);

template <int sourceBytes>
DirectRow DirectRowTo16For(pixels::Layout16 layout)
{
    return layout.greenBits == 5 ? DirectRowTo16<sourceBytes, pixels::rgb555> : DirectRowTo16<sourceBytes, pixels::rgb565>;
}

// The row converter for a DIB without a color table into a 32- or 16-bit bitmap, if any.
DirectRow DirectRowFor(int dibBitCount, int bitsPerPixel)
{
    if (dibBitCount == 32)
        return bitsPerPixel == 32 ? DirectRowTo32<4> : bitsPerPixel == 16 ? DirectRowTo16For<4>(pixels::ScreenLayout16()) : nullptr;
    if (dibBitCount == 24)
        return bitsPerPixel == 32 ? DirectRowTo32<3> : bitsPerPixel == 16 ? DirectRowTo16For<3>(pixels::ScreenLayout16()) : nullptr;
    return nullptr;
}

unsigned ColorTableSize(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed)
        return header.biClrUsed;
    return header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
}

bool SupportedDib(const BITMAPINFOHEADER& header)
{
    constexpr std::array<int, 6> depths{1, 4, 8, 16, 24, 32};
    return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && header.biHeight != 0 &&
           header.biPlanes == 1 && header.biCompression == BI_RGB &&
           std::find(depths.begin(), depths.end(), header.biBitCount) != depths.end();
}

} // namespace

HBITMAP StockBitmap()
{
    static HBITMAP__ stock = [] {
        HBITMAP__ bitmap;
        bitmap.kind = GdiKind::Bitmap;
        bitmap.width = bitmap.height = 1;
        bitmap.bitsPerPixel = 1;
        bitmap.stride = 2;
        bitmap.stock = true;
        bitmap.bits = std::make_unique<std::uint8_t[]>(2);
        return bitmap;
    }();
    return &stock;
}

bool IsLiveBitmap(HGDIOBJ object)
{
    auto* gdi = static_cast<GdiObject*>(object);
    return object && (object == StockBitmap() || (IsObject(gdi) && gdi->kind == GdiKind::Bitmap));
}

HBITMAP NewBitmap(int width, int height, int bitsPerPixel, bool zeroed)
{
    const int stride = pixels::BytesPerRow(width, bitsPerPixel);
    HBITMAP__* bitmap = TakeBitmap(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    bitmap->kind = GdiKind::Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->stride = stride;
    bitmap->dibSection = false;
    bitmap->bottomUp = false;
    bitmap->stock = false;
    bitmap->selectedInto = nullptr;
    if (zeroed)
        std::memset(bitmap->bits.get(), 0, bitmap->Bytes());
    Register(bitmap, ObjectKind::Bitmap);
    return bitmap;
}

bool TakeScreenCopy(HBITMAP bitmap, bool ofWindow)
{
    if (bitmap->stock || bitmap->dibSection || bitmap->width != backend::ScreenWidth() ||
        bitmap->height != backend::ScreenHeight() || bitmap->bitsPerPixel != backend::ScreenBitsPerPixel())
        return false;
    std::uint8_t* copy = backend::CopyScreen(bitmap->stride, ofWindow);
    if (!copy)
        return false;
    if (bitmap->screenCopy)
        backend::ReleaseScreenCopy(bitmap->screenCopy);
    // Its own bits were never touched: giving them back costs nothing.
    bitmap->bits.reset();
    bitmap->screenCopy = copy;
    return true;
}

void OwnPixels(HBITMAP bitmap)
{
    if (!bitmap->screenCopy)
        return;
    bitmap->bits = std::make_unique_for_overwrite<std::uint8_t[]>(bitmap->Bytes());
    std::memcpy(bitmap->bits.get(), bitmap->screenCopy, bitmap->Bytes());
    backend::ReleaseScreenCopy(bitmap->screenCopy);
    bitmap->screenCopy = nullptr;
}

HBITMAP BitmapFromDib(const BITMAPINFO* info, const void* bits, int bitsPerPixel)
{
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int width = header.biWidth;
    const int height = header.biHeight > 0 ? header.biHeight : -header.biHeight;
    const DirectRow direct = DirectRowFor(header.biBitCount, bitsPerPixel);
    // Rows that the direct converters fill have no filler to clear.
    HBITMAP bitmap = NewBitmap(width, height, bitsPerPixel, !bits || !direct);
    if (!bits)
        return bitmap;
    const unsigned colors = ColorTableSize(header);
    const int sourceStride = pixels::DibBytesPerRow(width, header.biBitCount);
    for (int y = 0; y < height; ++y) {
        const int sourceRow = header.biHeight > 0 ? height - 1 - y : y;
        const auto* source = static_cast<const std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(sourceRow) * sourceStride;
        std::uint8_t* row = bitmap->Row(y);
        if (direct) {
            direct(row, source, width);
            continue;
        }
        for (int x = 0; x < width; ++x)
            pixels::Write(row, x, bitsPerPixel, DibPixel(info, source, x, colors));
    }
    return bitmap;
}

void ReleaseBitmapsAndPalettes()
{
    for (GdiObject* object : objects) {
        if (object->kind == GdiKind::Bitmap)
            DiscardBitmap(static_cast<HBITMAP__*>(object));
        else
            delete static_cast<HPALETTE__*>(object);
    }
    objects.clear();
}

void ReleaseGdiObjects()
{
    ReleaseDeviceContexts();
    ReleaseBitmapsAndPalettes();
}

} // namespace platform

using namespace platform;

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (!IsLiveDc(dc) || width < 0 || height < 0 || Failing("CreateCompatibleBitmap")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return NewBitmap(1, 1, 1, true);
    return NewBitmap(width, height, CompatibleBitsPerPixel(dc), false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    constexpr std::array<UINT, 5> depths{1, 8, 16, 24, 32};
    if (width < 0 || height < 0 || planes != 1 || std::find(depths.begin(), depths.end(), bitsPerPixel) == depths.end() ||
        Failing("CreateBitmap")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return NewBitmap(1, 1, 1, true);
    HBITMAP bitmap = NewBitmap(width, height, static_cast<int>(bitsPerPixel), !bits);
    if (bits)
        std::memcpy(bitmap->bits.get(), bits, bitmap->Bytes());
    return bitmap;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage)
{
    if ((dc && !IsLiveDc(dc)) || !header || usage != DIB_RGB_COLORS || !SupportedDib(*header) ||
        ((init & CBM_INIT) && (!info || !bits)) || Failing("CreateDIBitmap")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BITMAPINFO shape{};
    shape.bmiHeader = *header;
    // Without a context to be compatible with, the bitmap is monochrome.
    return BitmapFromDib((init & CBM_INIT) ? info : &shape, (init & CBM_INIT) ? bits : nullptr,
                         dc ? CompatibleBitsPerPixel(dc) : 1);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    if (bits)
        *bits = nullptr;
    // Our DIB sections are the 32-bit top-down or bottom-up kind, in process memory.
    if ((dc && !IsLiveDc(dc)) || !info || usage != DIB_RGB_COLORS || section || !SupportedDib(info->bmiHeader) ||
        info->bmiHeader.biBitCount != 32 || Failing("CreateDIBSection")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int height = info->bmiHeader.biHeight;
    HBITMAP bitmap = NewBitmap(info->bmiHeader.biWidth, height > 0 ? height : -height, 32, true);
    bitmap->dibSection = true;
    bitmap->bottomUp = height > 0;
    if (bits)
        *bits = bitmap->bits.get();
    return bitmap;
}

namespace {

// The color masks of a 16- or 32-bit bitmap, as BI_BITFIELDS gives them.
std::array<DWORD, 3> ColorMasks(int bitsPerPixel)
{
    if (bitsPerPixel == 32)
        return {0x00FF0000, 0x0000FF00, 0x000000FF};
    const pixels::Layout16 layout = pixels::ScreenLayout16();
    return {31u << layout.redShift, ((1u << layout.greenBits) - 1) << 5, 31u};
}

// The DIB format that holds a bitmap's pixels as they are: its depth, with the color masks
// at 16 and 32 bits. A 16-bit DIB without masks is 5-5-5 by definition.
bool OwnFormat(const BITMAPINFOHEADER& header, int bitsPerPixel)
{
    if (header.biBitCount != bitsPerPixel)
        return false;
    if (header.biCompression == BI_BITFIELDS)
        return bitsPerPixel == 16 || bitsPerPixel == 32;
    return header.biCompression == BI_RGB &&
           (bitsPerPixel != 16 || pixels::ScreenLayout16().greenBits == pixels::rgb555.greenBits);
}

} // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
    if (!IsLiveDc(dc) || !IsLiveBitmap(bitmap) || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        usage != DIB_RGB_COLORS || Failing("GetDIBits")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = bitmap->bitsPerPixel;
    const UINT available = start < static_cast<UINT>(bitmap->height) ? std::min<UINT>(lines, bitmap->height - start) : 0;
    if (header.biBitCount == 0) {
        // Only the format is asked for: the bitmap's own, whose masks or colors a second call gives.
        if (bits) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        header = {header.biSize, bitmap->width, bitmap->height, 1, static_cast<WORD>(depth),
                  depth == 16 || depth == 32 ? BI_BITFIELDS : BI_RGB,
                  static_cast<DWORD>(pixels::DibBytesPerRow(bitmap->width, depth) * bitmap->height), 0, 0, 0, 0};
        return static_cast<int>(std::max<UINT>(available, 1));
    }
    const bool own = OwnFormat(header, depth);
    const bool converted = header.biCompression == BI_RGB && (header.biBitCount == 24 || header.biBitCount == 32);
    if (!own && !converted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (own && header.biCompression == BI_BITFIELDS) {
        const std::array<DWORD, 3> masks = ColorMasks(depth);
        std::memcpy(info->bmiColors, masks.data(), sizeof masks);
    } else if (own && depth <= 8) {
        for (unsigned index = 0; index < (1u << depth); ++index) {
            const std::uint8_t row[1] = {static_cast<std::uint8_t>(depth == 1 ? index << 7 : index)};
            const COLORREF color = pixels::Read(row, 0, depth);
            info->bmiColors[index] = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
        }
    }
    if (!bits)
        return static_cast<int>(std::max<UINT>(available, 1));
    // Scan line k counts from the bottom of a bottom-up DIB and from the top of a top-down one.
    const int columns = std::min<int>(header.biWidth, bitmap->width);
    const int stride = pixels::DibBytesPerRow(header.biWidth, header.biBitCount);
    for (UINT k = 0; k < available; ++k) {
        const int line = static_cast<int>(start + k);
        const std::uint8_t* from = bitmap->Row(header.biHeight > 0 ? bitmap->height - 1 - line : line);
        auto* to = static_cast<std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(k) * stride;
        if (own) {
            std::memcpy(to, from, static_cast<std::size_t>(pixels::BytesPerRow(columns, depth)));
            continue;
        }
        for (int x = 0; x < columns; ++x) {
            const COLORREF color = pixels::Read(from, x, depth);
            std::uint8_t* p = to + x * (header.biBitCount / 8);
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
            if (header.biBitCount == 32)
                p[3] = 0;
        }
    }
    return static_cast<int>(available);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID bits)
{
    if (!IsLiveBitmap(bitmap) || bytes < 0 || Failing("GetBitmapBits"))
        return 0;
    // Without a buffer: the size of the bits.
    if (!bits)
        return static_cast<LONG>(bitmap->Bytes());
    const std::size_t count = std::min(static_cast<std::size_t>(bytes), bitmap->Bytes());
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t done = 0; done < count; done += static_cast<std::size_t>(bitmap->stride)) {
        const auto y = static_cast<int>(done / static_cast<std::size_t>(bitmap->stride));
        std::memcpy(out + done, bitmap->Row(y), std::min(count - done, static_cast<std::size_t>(bitmap->stride)));
    }
    return static_cast<LONG>(count);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits)
{
    if (!IsLiveBitmap(bitmap) || !bits || bitmap->stock || Failing("SetBitmapBits"))
        return 0;
    OwnPixels(bitmap);
    const std::size_t count = std::min(static_cast<std::size_t>(bytes), bitmap->Bytes());
    const auto* in = static_cast<const std::uint8_t*>(bits);
    for (std::size_t done = 0; done < count; done += static_cast<std::size_t>(bitmap->stride)) {
        const auto y = static_cast<int>(done / static_cast<std::size_t>(bitmap->stride));
        std::memcpy(bitmap->Row(y), in + done, std::min(count - done, static_cast<std::size_t>(bitmap->stride)));
    }
    return static_cast<LONG>(count);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR bitmapName)
{
    HRSRC found = FindResourceA(instance, bitmapName, RT_BITMAP);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto* info = loaded ? static_cast<const BITMAPINFO*>(LockResource(loaded)) : nullptr;
    if (!info || !SupportedDib(info->bmiHeader) || Failing("LoadBitmapA")) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto* bits = reinterpret_cast<const std::uint8_t*>(info) + info->bmiHeader.biSize +
                       4 * ColorTableSize(info->bmiHeader);
    return BitmapFromDib(info, bits, backend::ScreenBitsPerPixel());
}

HPALETTE CreatePalette(const LOGPALETTE* logical)
{
    if (!logical || logical->palVersion != 0x300 || Failing("CreatePalette")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* palette = new HPALETTE__;
    palette->kind = GdiKind::Palette;
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    Register(palette, ObjectKind::Palette);
    return palette;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    const bool known = palette == &defaultPalette || IsObject(palette);
    if (!IsLiveDc(dc) || !palette || !known || palette->kind != GdiKind::Palette || Failing("SelectPalette"))
        return nullptr;
    HPALETTE previous = dc->palette ? dc->palette : &defaultPalette;
    if (dc->palette)
        --dc->palette->selections;
    dc->palette = palette == &defaultPalette ? nullptr : palette;
    if (dc->palette)
        ++dc->palette->selections;
    return previous;
}

UINT RealizePalette(HDC dc)
{
    if (!IsLiveDc(dc) || Failing("RealizePalette"))
        return GDI_ERROR;
    // Only a palette device maps entries; a true-color display has nothing to realize.
    return backend::ScreenBitsPerPixel() <= 8 && dc->palette ? static_cast<UINT>(dc->palette->entries.size()) : 0;
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto* gdi = static_cast<GdiObject*>(object);
    if (object == StockBitmap() || object == &defaultPalette)
        return TRUE;
    if (!object || !IsObject(gdi)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An object still selected into a context cannot be deleted.
    if (gdi->kind == GdiKind::Bitmap) {
        auto* bitmap = static_cast<HBITMAP__*>(gdi);
        if (bitmap->selectedInto)
            return FALSE;
        Unregister(gdi);
        DiscardBitmap(bitmap);
        ObjectDeleted(ObjectKind::Bitmap);
        return TRUE;
    }
    auto* palette = static_cast<HPALETTE__*>(gdi);
    if (palette->selections > 0)
        return FALSE;
    Unregister(gdi);
    delete palette;
    ObjectDeleted(ObjectKind::Palette);
    return TRUE;
}
