// What the program relies on from our Win32 layer, checked on the headless machine: pixel
// formats, blending, block transfers, object lifetimes, file errors, character classes and
// the order in which the queue hands out messages.
#include "program_harness.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using harness::ProgramTest;
using platform::ObjectKind;

namespace {

class PlatformLayer : public ProgramTest {
protected:
    void UseScreen(int width, int height, int bitsPerPixel, bool fiveFiveFive = false)
    {
        UseMachine({.width = width, .height = height, .bitsPerPixel = bitsPerPixel, .fiveFiveFive = fiveFiveFive});
    }
};

// Bytes of a pixel's stored form, compared up to `count`; 32-bit pixels keep a fourth byte
// that nobody reads, so only blue, green and red count there.
using PixelBytes = std::array<std::uint8_t, 4>;
int ComparedBytes(int bitsPerPixel) { return bitsPerPixel == 32 ? 3 : bitsPerPixel / 8; }

std::vector<std::uint8_t> ScreenBytes(int x, int y, int bitsPerPixel)
{
    const std::uint8_t* p = headless::ScreenRow(y) + x * bitsPerPixel / 8;
    return {p, p + ComparedBytes(bitsPerPixel)};
}

std::vector<std::uint8_t> Leading(const PixelBytes& bytes, int bitsPerPixel)
{
    return {bytes.begin(), bytes.begin() + ComparedBytes(bitsPerPixel)};
}

// --- Device-dependent bitmaps from DIBs -------------------------------------------------

enum Color { Black, White, Red, Green, Blue };
constexpr std::array<RGBQUAD, 5> colorQuads{{{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}}};

struct DisplayFormat {
    int bitsPerPixel;
    int rowBytes; // of a 3-pixel row, filled out to a whole WORD
    std::array<PixelBytes, 5> colors;
    bool fiveFiveFive = false;
};
constexpr std::array<DisplayFormat, 5> displayFormats{{
    {8, 4, {{{0x00}, {0xFF}, {0xE0}, {0x1C}, {0x03}}}},
    {16, 6, {{{0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0xF8}, {0xE0, 0x07}, {0x1F, 0x00}}}},
    {16, 6, {{{0x00, 0x00}, {0xFF, 0x7F}, {0x00, 0x7C}, {0xE0, 0x03}, {0x1F, 0x00}}}, true},
    {24, 10, {{{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}}},
    {32, 12, {{{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}}},
}};

using Image = std::array<std::array<Color, 3>, 2>; // rows top to bottom
constexpr Image colorImage{{{Red, Green, Blue}, {White, Black, Red}}};
// A 1-bit DIB's table here is {Blue, White}: bit 0 is blue, bit 1 white.
constexpr Image twoColorImage{{{White, Blue, White}, {Blue, Blue, White}}};

struct PackedDib {
    BITMAPINFOHEADER header;
    std::array<RGBQUAD, 2> table;
};

// A DIB as a file stores it: rows of whole DWORDs, bottom row first unless the height is
// negative.
std::vector<std::uint8_t> DibBits(int bitCount, bool topDown, const Image& image)
{
    const int stride = ((3 * bitCount + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * 2, 0);
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* row = bits.data() + (topDown ? y : 1 - y) * stride;
        for (int x = 0; x < 3; ++x) {
            const RGBQUAD& quad = colorQuads[image[y][x]];
            if (bitCount == 1) {
                if (image[y][x] == White)
                    row[0] |= static_cast<std::uint8_t>(0x80 >> x);
                continue;
            }
            std::uint8_t* p = row + x * bitCount / 8;
            p[0] = quad.rgbBlue;
            p[1] = quad.rgbGreen;
            p[2] = quad.rgbRed;
            if (bitCount == 32)
                p[3] = 0xA5; // unused by a DIB without alpha
        }
    }
    return bits;
}

struct DibCase {
    int bitCount;
    bool topDown;
    const Image* image;
};
constexpr std::array<DibCase, 4> dibCases{{
    {1, false, &twoColorImage},
    {24, false, &colorImage},
    {32, false, &colorImage},
    {32, true, &colorImage},
}};

TEST_F(PlatformLayer, CreateDIBitmapStoresEveryDibInTheDisplayFormatWithWordAlignedRowsTopToBottom)
{
    for (const DisplayFormat& format : displayFormats) {
        for (const DibCase& dib : dibCases) {
            SCOPED_TRACE(testing::Message() << dib.bitCount << "-bit DIB" << (dib.topDown ? " top-down" : "")
                                            << " on a " << format.bitsPerPixel << "-bit display"
                                            << (format.fiveFiveFive ? " of 5-5-5" : ""));
            UseScreen(64, 48, format.bitsPerPixel, format.fiveFiveFive);
            PackedDib info{{sizeof(BITMAPINFOHEADER), 3, dib.topDown ? -2 : 2, 1, static_cast<WORD>(dib.bitCount),
                            BI_RGB, 0, 0, 0, 0, 0},
                           {colorQuads[Blue], colorQuads[White]}};
            const std::vector<std::uint8_t> bits = DibBits(dib.bitCount, dib.topDown, *dib.image);

            HDC screen = GetDC(nullptr);
            HBITMAP bitmap = CreateDIBitmap(screen, &info.header, CBM_INIT, bits.data(),
                                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            ASSERT_NE(bitmap, nullptr);

            std::vector<std::uint8_t> stored(64, 0xEE);
            ASSERT_EQ(GetBitmapBits(bitmap, static_cast<LONG>(stored.size()), stored.data()), 2 * format.rowBytes);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    const std::uint8_t* p = stored.data() + y * format.rowBytes + x * format.bitsPerPixel / 8;
                    EXPECT_EQ(std::vector<std::uint8_t>(p, p + ComparedBytes(format.bitsPerPixel)),
                              Leading(format.colors[(*dib.image)[y][x]], format.bitsPerPixel))
                        << "pixel " << x << "," << y;
                }
            EXPECT_TRUE(DeleteObject(bitmap));
        }
    }
}

// --- AlphaBlend ---------------------------------------------------------------------------

// A premultiplied 32-bit DIB section as the program makes them, bottom row first in memory,
// selected into a memory context.
struct BlendSource {
    HDC memory = nullptr;
    HBITMAP surface = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;

    BlendSource(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        memory = CreateCompatibleDC(nullptr);
        void* address = nullptr;
        surface = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &address, nullptr, 0);
        bits = static_cast<std::uint8_t*>(address);
        SelectObject(memory, surface);
    }
    ~BlendSource()
    {
        DeleteDC(memory);
        DeleteObject(surface);
    }
    // Blue, green, red, alpha of the image's pixel x, y (y from the top).
    std::uint8_t* Pixel(int x, int y) { return bits + 4 * ((height - 1 - y) * width + x); }

    BOOL BlendOnto(HDC target, int x, int y)
    {
        return AlphaBlend(target, x, y, width, height, memory, 0, 0, width, height, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    }
};

BOOL BlendOntoScreen(BlendSource& source, int x, int y)
{
    HDC screen = GetDC(nullptr);
    const BOOL blended = source.BlendOnto(screen, x, y);
    ReleaseDC(nullptr, screen);
    return blended;
}

struct BlendCase {
    const char* name;
    int bitsPerPixel;
    PixelBytes source; // blue, green, red, alpha; premultiplied
    PixelBytes destination;
    PixelBytes expected;
    bool fiveFiveFive = false;
};
// Values chosen so that destination x (255 - alpha) / 255 is whole and every result fits
// the display's channel width exactly.
constexpr std::array<BlendCase, 9> blendCases{{
    {"opaque replaces", 32, {3, 2, 1, 255}, {60, 105, 210}, {3, 2, 1}},
    {"transparent keeps", 32, {0, 0, 0, 0}, {60, 105, 210}, {60, 105, 210}},
    {"alpha 170 adds a third", 32, {30, 20, 10, 170}, {60, 105, 210}, {50, 55, 80}},
    {"alpha 51 adds four fifths", 32, {20, 0, 51, 51}, {60, 105, 210}, {68, 84, 219}},
    {"16-bit opaque replaces", 16, {66, 130, 132, 255}, {0xFF, 0xFF}, {0x08, 0x84}},
    {"16-bit transparent keeps", 16, {0, 0, 0, 0}, {0x34, 0x12}, {0x34, 0x12}},
    {"16-bit alpha 170 over white", 16, {11, 83, 75, 170}, {0xFF, 0xFF}, {0x4C, 0xA5}},
    {"5-5-5 opaque replaces", 16, {66, 130, 132, 255}, {0xFF, 0x7F}, {0x08, 0x42}, true},
    {"5-5-5 alpha 170 over white", 16, {11, 83, 75, 170}, {0xFF, 0x7F}, {0xAC, 0x52}, true},
}};

TEST_F(PlatformLayer, AlphaBlendPutsAPremultipliedSourceOverTheScreenAndNothingBeside)
{
    for (const BlendCase& c : blendCases) {
        SCOPED_TRACE(c.name);
        UseScreen(16, 16, c.bitsPerPixel, c.fiveFiveFive);
        for (int y = 4; y <= 6; ++y)
            for (int x = 4; x <= 6; ++x)
                std::copy_n(c.destination.begin(), c.bitsPerPixel / 8, headless::ScreenRow(y) + x * c.bitsPerPixel / 8);
        {
            BlendSource source(1, 1);
            std::copy(c.source.begin(), c.source.end(), source.Pixel(0, 0));
            ASSERT_TRUE(BlendOntoScreen(source, 5, 5));
        }
        EXPECT_EQ(ScreenBytes(5, 5, c.bitsPerPixel), Leading(c.expected, c.bitsPerPixel));
        for (const POINT around : {POINT{4, 5}, POINT{6, 5}, POINT{5, 4}, POINT{5, 6}})
            EXPECT_EQ(ScreenBytes(around.x, around.y, c.bitsPerPixel), Leading(c.destination, c.bitsPerPixel));
    }
}

TEST_F(PlatformLayer, AlphaBlendClipsAtTheScreensEdgesAndKeepsTheSourceAligned)
{
    constexpr int width = 40, height = 30;
    struct Corner {
        int x, y; // where the 4 x 4 source goes
        int painted;
    };
    constexpr std::array<Corner, 5> corners{{
        {-2, -2, 4},
        {width - 2, -2, 4},
        {-2, height - 2, 4},
        {width - 2, height - 2, 4},
        {width, 0, 0}, // wholly outside
    }};
    for (const Corner& corner : corners) {
        SCOPED_TRACE(testing::Message() << "at " << corner.x << "," << corner.y);
        UseScreen(width, height, 32);
        BlendSource source(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                std::uint8_t* p = source.Pixel(x, y);
                p[0] = 200, p[1] = static_cast<std::uint8_t>(10 + 40 * y), p[2] = static_cast<std::uint8_t>(10 + 40 * x), p[3] = 255;
            }
        ASSERT_TRUE(BlendOntoScreen(source, corner.x, corner.y));

        int painted = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (headless::ScreenPixel(x, y) == 0)
                    continue;
                ++painted;
                const int sourceX = x - corner.x, sourceY = y - corner.y;
                ASSERT_TRUE(sourceX >= 0 && sourceX < 4 && sourceY >= 0 && sourceY < 4) << "stray pixel " << x << "," << y;
                EXPECT_EQ(headless::ScreenPixel(x, y), RGB(10 + 40 * sourceX, 10 + 40 * sourceY, 200));
            }
        EXPECT_EQ(painted, corner.painted);
    }
}

// --- BitBlt -------------------------------------------------------------------------------

void PaintPattern(int height)
{
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < headless::ScreenStride(); ++i)
            headless::ScreenRow(y)[i] = static_cast<std::uint8_t>(i * 7 + y * 31 + 1);
}

TEST_F(PlatformLayer, BitBltCopiesTheScreenIntoMemoryAndBackUnchangedAtEveryDepth)
{
    constexpr int width = 64, height = 48;
    // A block that ends at the screen's right and bottom edges, put back at the top left.
    constexpr int blockX = 43, blockY = 39, blockWidth = 21, blockHeight = 9;
    for (const DisplayFormat& format : displayFormats) {
        const int depth = format.bitsPerPixel;
        SCOPED_TRACE(testing::Message() << depth << " bits per pixel" << (format.fiveFiveFive ? " of 5-5-5" : ""));
        UseScreen(width, height, depth, format.fiveFiveFive);
        PaintPattern(height);
        std::vector<std::vector<std::uint8_t>> original;
        for (int y = 0; y < height; ++y)
            original.emplace_back(headless::ScreenRow(y), headless::ScreenRow(y) + headless::ScreenStride());
        const int pixelBytes = depth / 8;

        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP block = CreateCompatibleBitmap(screen, blockWidth, blockHeight);
        HGDIOBJ previous = SelectObject(memory, block);
        ASSERT_TRUE(BitBlt(memory, 0, 0, blockWidth, blockHeight, screen, blockX, blockY, SRCCOPY));
        headless::FillScreen(0);
        ASSERT_TRUE(BitBlt(screen, 0, 0, blockWidth, blockHeight, memory, 0, 0, SRCCOPY));
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);

        const int rowBytes = ((blockWidth * depth + 15) / 16) * 2;
        std::vector<std::uint8_t> stored(static_cast<std::size_t>(rowBytes * blockHeight));
        EXPECT_EQ(GetBitmapBits(block, static_cast<LONG>(stored.size()), stored.data()), rowBytes * blockHeight);
        DeleteObject(block);
        for (int y = 0; y < blockHeight; ++y) {
            const auto* from = original[blockY + y].data() + blockX * pixelBytes;
            EXPECT_TRUE(std::equal(from, from + blockWidth * pixelBytes, stored.data() + y * rowBytes)) << "memory row " << y;
            EXPECT_TRUE(std::equal(from, from + blockWidth * pixelBytes, headless::ScreenRow(y))) << "screen row " << y;
        }
        for (int y = 0; y < height; ++y)
            for (int x = y < blockHeight ? blockWidth : 0; x < width; ++x)
                ASSERT_EQ(headless::ScreenPixel(x, y), 0u) << "outside the block at " << x << "," << y;
    }
}

// The whole screen into a bitmap of its size (the dialog's snapshot) takes the backend's
// copy where it has one, and reads the screen itself where not; either way the bitmap holds
// the screen as it was, drawing into the bitmap draws there only, and the copy goes back to
// the backend once the bitmap needs bits of its own or is deleted.
TEST_F(PlatformLayer, ASnapshotOfTheWholeScreenHoldsItAsItWasWithTheBackendsCopyOrWithout)
{
    constexpr int width = 40, height = 30;
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "the backend copies the screen" : "the backend makes no copy");
        UseScreen(width, height, 32);
        PaintPattern(height);
        const std::vector<std::uint8_t> before = headless::ScreenBytes();
        if (!copies)
            headless::FailCalls({{"CopyScreen", 0}});
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP snapshot = CreateCompatibleBitmap(screen, width, height);
        SelectObject(memory, snapshot);
        ASSERT_TRUE(BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY));
        EXPECT_EQ(headless::ScreenCopies(), copies ? 1 : 0);
        headless::FillScreen(RGB(1, 2, 3));
        std::vector<std::uint8_t> held(before.size());
        ASSERT_EQ(GetBitmapBits(snapshot, static_cast<LONG>(held.size()), held.data()), static_cast<LONG>(held.size()));
        EXPECT_EQ(held, before) << "the snapshot followed the screen";

        // Written back, it is the screen as it was.
        ASSERT_TRUE(BitBlt(screen, 0, 0, width, height, memory, 0, 0, SRCCOPY));
        EXPECT_EQ(headless::ScreenBytes(), before);
        // Drawn into, the bitmap has pixels of its own and the copy is given back.
        headless::FillScreen(RGB(200, 100, 50));
        ASSERT_TRUE(BitBlt(memory, 5, 5, 4, 4, screen, 0, 0, SRCCOPY));
        EXPECT_EQ(headless::ScreenCopies(), 0);
        GetBitmapBits(snapshot, static_cast<LONG>(held.size()), held.data());
        const auto at = [&](const std::vector<std::uint8_t>& bytes, int x, int y) {
            const std::uint8_t* p = bytes.data() + (y * width + x) * 4;
            return std::vector<std::uint8_t>(p, p + 3);
        };
        EXPECT_EQ(at(held, 6, 6), (std::vector<std::uint8_t>{50, 100, 200}));
        EXPECT_EQ(at(held, 20, 20), at(before, 20, 20));
        ASSERT_TRUE(BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY));
        EXPECT_EQ(headless::ScreenCopies(), copies ? 1 : 0);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DeleteObject(snapshot);
        EXPECT_EQ(headless::ScreenCopies(), 0);
    }
}

// --- The format of bitmaps' pixels and the bounds of drawing --------------------------------

// GetDIBits names a compatible bitmap's own format, then its color masks, then its pixels.
struct FormatCase {
    int bitsPerPixel;
    bool fiveFiveFive;
    DWORD compression;
    std::array<DWORD, 3> masks;
};
constexpr std::array<FormatCase, 5> formatCases{{
    {32, false, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
    {16, false, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {16, true, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
    {24, false, BI_RGB, {0, 0, 0}},
    {8, false, BI_RGB, {0, 0, 0}},
}};

struct FormatInfo {
    BITMAPINFOHEADER header;
    std::array<DWORD, 256> colors; // masks, or a color table of RGBQUADs
};

TEST_F(PlatformLayer, GetDIBitsNamesACompatibleBitmapsFormatItsMasksAndItsPixels)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << " bits" << (c.fiveFiveFive ? " of 5-5-5" : ""));
        UseScreen(16, 16, c.bitsPerPixel, c.fiveFiveFive);
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
        HDC memory = CreateCompatibleDC(screen);
        SelectObject(memory, bitmap);
        const DisplayFormat& format = *std::find_if(displayFormats.begin(), displayFormats.end(), [&](const DisplayFormat& f) {
            return f.bitsPerPixel == c.bitsPerPixel && f.fiveFiveFive == c.fiveFiveFive;
        });
        for (int y = 0; y < 2; ++y) // red, green, blue above white, black, red
            for (int x = 0; x < 3; ++x)
                std::copy_n(format.colors[colorImage[y][x]].begin(), c.bitsPerPixel / 8,
                            headless::ScreenRow(y) + x * c.bitsPerPixel / 8);
        ASSERT_TRUE(BitBlt(memory, 0, 0, 3, 2, screen, 0, 0, SRCCOPY));
        DeleteDC(memory);

        FormatInfo info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        auto* asked = reinterpret_cast<BITMAPINFO*>(&info);
        EXPECT_NE(GetDIBits(screen, bitmap, 0, 2, nullptr, asked, DIB_RGB_COLORS), 0);
        EXPECT_EQ(info.header.biWidth, 3);
        EXPECT_EQ(info.header.biHeight, 2);
        EXPECT_EQ(info.header.biBitCount, c.bitsPerPixel);
        EXPECT_EQ(info.header.biCompression, c.compression);
        EXPECT_EQ(info.colors[0], 0u) << "the first call gives no masks";
        EXPECT_NE(GetDIBits(screen, bitmap, 0, 2, nullptr, asked, DIB_RGB_COLORS), 0);
        if (c.compression == BI_BITFIELDS) {
            EXPECT_EQ((std::array<DWORD, 3>{info.colors[0], info.colors[1], info.colors[2]}), c.masks);
        }

        // The pixels as a bottom-up 24-bit DIB: white, black, red, then red, green, blue.
        info.header = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        std::array<std::uint8_t, 2 * 12> bits{};
        EXPECT_EQ(GetDIBits(screen, bitmap, 0, 2, bits.data(), asked, DIB_RGB_COLORS), 2);
        const std::array<std::uint8_t, 2 * 12> expected{255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0,
                                                        0,   0,   255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
        EXPECT_EQ(bits, expected);
        ReleaseDC(nullptr, screen);
        DeleteObject(bitmap);
    }
}

// A context accumulates the bounds of what is drawn on it, clipped to it, while enabled.
TEST_F(PlatformLayer, DrawingAccumulatesItsClippedBoundsWhileEnabled)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 80);
    SelectObject(memory, bitmap);
    BlendSource source(8, 8);
    RECT bounds{};
    EXPECT_EQ(SetBoundsRect(memory, nullptr, DCB_RESET), DCB_DISABLE | DCB_RESET) << "off and empty at first";
    ASSERT_TRUE(source.BlendOnto(memory, 10, 10));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, 0), DCB_RESET) << "nothing accumulates while disabled";

    EXPECT_EQ(SetBoundsRect(memory, nullptr, DCB_ENABLE | DCB_RESET), DCB_DISABLE | DCB_RESET);
    ASSERT_TRUE(source.BlendOnto(memory, 95, -3));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, 0), DCB_SET);
    EXPECT_EQ((std::array<LONG, 4>{bounds.left, bounds.top, bounds.right, bounds.bottom}), (std::array<LONG, 4>{95, 0, 100, 5}));
    ASSERT_TRUE(BitBlt(memory, 20, 30, 4, 4, source.memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, DCB_RESET), DCB_SET);
    EXPECT_EQ((std::array<LONG, 4>{bounds.left, bounds.top, bounds.right, bounds.bottom}), (std::array<LONG, 4>{20, 0, 100, 34}));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, 0), DCB_RESET) << "a reset empties it";
    ASSERT_TRUE(source.BlendOnto(memory, 200, 10));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, 0), DCB_RESET) << "what lands outside adds nothing";

    EXPECT_EQ(SetBoundsRect(memory, nullptr, DCB_DISABLE), DCB_ENABLE | DCB_RESET);
    ASSERT_TRUE(source.BlendOnto(memory, 10, 10));
    EXPECT_EQ(GetBoundsRect(memory, &bounds, 0), DCB_RESET);
    EXPECT_EQ(GetBoundsRect(nullptr, &bounds, 0), 0u);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

// --- The system -------------------------------------------------------------------------------

struct SystemCase {
    const char* name;
    headless::Machine machine;
    DWORD major;
    DWORD minor;
    bool dwmapi;
    BOOL composition;
};
const std::array<SystemCase, 5> systemCases{{
    {"XP", headless::WindowsXp(), 5, 1, false, FALSE},
    {"7 with composition", headless::Windows7(true), 6, 1, true, TRUE},
    {"7 without composition", headless::Windows7(false), 6, 1, true, FALSE},
    {"7 without dwmapi", headless::Windows7WithoutDwmapi(), 6, 1, false, FALSE},
    {"10", headless::Windows10(), 10, 0, true, TRUE},
}};

TEST_F(PlatformLayer, TheSystemTellsItsVersionAndDwmapiItsComposition)
{
    using Query = HRESULT (*)(BOOL*);
    for (const SystemCase& c : systemCases) {
        SCOPED_TRACE(c.name);
        UseMachine(c.machine);
        OSVERSIONINFOA version{};
        EXPECT_FALSE(GetVersionExA(&version)) << "without its size the record is refused";
        version.dwOSVersionInfoSize = sizeof version;
        ASSERT_TRUE(GetVersionExA(&version));
        EXPECT_EQ(version.dwMajorVersion, c.major);
        EXPECT_EQ(version.dwMinorVersion, c.minor);
        EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);

        EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr) << "dwmapi is the one library there is to load";
        HMODULE dwmapi = LoadLibraryA("DWMAPI.DLL");
        EXPECT_EQ(dwmapi != nullptr, c.dwmapi);
        if (!dwmapi) {
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        EXPECT_EQ(GetProcAddress(dwmapi, "DwmEnableComposition"), nullptr);
        const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(dwmapi, "DwmIsCompositionEnabled")));
        ASSERT_NE(query, nullptr);
        BOOL enabled = 7;
        EXPECT_EQ(query(&enabled), S_OK);
        EXPECT_EQ(enabled, c.composition);
        EXPECT_EQ(query(nullptr), E_INVALIDARG);
        EXPECT_EQ(headless::Live(ObjectKind::Module), 1);
        EXPECT_TRUE(FreeLibrary(dwmapi));
        EXPECT_FALSE(FreeLibrary(dwmapi)) << "only as often as it was loaded";
        EXPECT_EQ(headless::Live(ObjectKind::Module), 0);
        EXPECT_EQ(GetProcAddress(dwmapi, "DwmIsCompositionEnabled"), nullptr) << "nothing of an unloaded library";
    }
}

// --- Object lifetimes ---------------------------------------------------------------------

using headless::LiveCounts;

TEST_F(PlatformLayer, ABitmapStillSelectedCannotBeDeletedUntilItsContextIsGone)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HDC other = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(SelectObject(memory, bitmap), nullptr);

    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one context at a time";
    EXPECT_FALSE(DeleteObject(bitmap)) << "the order fault: the bitmap before its context";
    EXPECT_EQ(headless::Live(ObjectKind::Bitmap), 1);

    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_EQ(LiveCounts(), (headless::ObjectCounts{}));
}

// Each acquisition counts one object of its own kind, and its release takes it back.
struct Lifetime {
    const char* call;
    ObjectKind kind;
    void* (*acquire)();
    bool (*release)(void*);
};

HBITMAP SmallBitmap()
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

const std::array<Lifetime, 11> lifetimes{{
    {"GetDC", ObjectKind::DeviceContext, []() -> void* { return GetDC(nullptr); },
     [](void* dc) { return ReleaseDC(nullptr, static_cast<HDC>(dc)) == 1; }},
    {"CreateCompatibleDC", ObjectKind::DeviceContext, []() -> void* { return CreateCompatibleDC(nullptr); },
     [](void* dc) { return DeleteDC(static_cast<HDC>(dc)) != 0; }},
    {"CreateCompatibleBitmap", ObjectKind::Bitmap, []() -> void* { return SmallBitmap(); },
     [](void* bitmap) { return DeleteObject(bitmap) != 0; }},
    {"CreateDIBSection", ObjectKind::Bitmap,
     []() -> void* {
         BITMAPINFO info{};
         info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
         void* bits = nullptr;
         return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
     },
     [](void* bitmap) { return DeleteObject(bitmap) != 0; }},
    {"CreatePalette", ObjectKind::Palette,
     []() -> void* {
         LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
         return CreatePalette(&logical);
     },
     [](void* palette) { return DeleteObject(palette) != 0; }},
    {"CreateIconIndirect", ObjectKind::Cursor,
     []() -> void* {
         HBITMAP mask = SmallBitmap(), color = SmallBitmap();
         ICONINFO info{FALSE, 1, 1, mask, color};
         HICON cursor = CreateIconIndirect(&info);
         DeleteObject(mask);
         DeleteObject(color);
         return cursor;
     },
     [](void* cursor) { return DestroyCursor(static_cast<HCURSOR>(cursor)) != 0; }},
    {"CreateFileA", ObjectKind::File,
     []() -> void* {
         HANDLE file = CreateFileA("counted.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
         return file == INVALID_HANDLE_VALUE ? nullptr : file;
     },
     [](void* file) { return CloseHandle(file) != 0; }},
    {"GlobalAlloc", ObjectKind::GlobalBlock, []() -> void* { return GlobalAlloc(GMEM_MOVEABLE, 16); },
     [](void* block) { return GlobalFree(block) == nullptr; }},
    {"LoadLibraryA", ObjectKind::Module, []() -> void* { return LoadLibraryA("dwmapi.dll"); },
     [](void* module) { return FreeLibrary(static_cast<HMODULE>(module)) != 0; }},
    {"FindFirstFileA", ObjectKind::FileSearch,
     []() -> void* {
         harness::WriteBytes("found.dat", {1});
         WIN32_FIND_DATAA found{};
         HANDLE search = FindFirstFileA("found*", &found);
         return search == INVALID_HANDLE_VALUE ? nullptr : search;
     },
     [](void* search) { return FindClose(search) != 0; }},
    {"CreateMutexA", ObjectKind::Mutex, []() -> void* { return CreateMutexA(nullptr, FALSE, "counted"); },
     [](void* mutex) { return CloseHandle(mutex) != 0; }},
}};

TEST_F(PlatformLayer, LiveCountsFollowEachAcquisitionAndReleaseOfItsOwnKindOnly)
{
    for (const Lifetime& lifetime : lifetimes) {
        SCOPED_TRACE(lifetime.call);
        const auto baseline = LiveCounts();
        void* object = lifetime.acquire();
        ASSERT_NE(object, nullptr);
        auto expected = baseline;
        ++expected[static_cast<std::size_t>(lifetime.kind)];
        EXPECT_EQ(LiveCounts(), expected);
        EXPECT_TRUE(lifetime.release(object));
        EXPECT_EQ(LiveCounts(), baseline);

        headless::FailCalls({{lifetime.call, 0}});
        EXPECT_EQ(lifetime.acquire(), nullptr) << "a failed call acquires nothing";
        headless::FailCalls({});
        EXPECT_EQ(LiveCounts(), baseline);
    }
}

// --- Files --------------------------------------------------------------------------------

struct OpenCase {
    const char* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
};
constexpr std::array<OpenCase, 9> openCases{{
    {"missing.dat", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
    // A pipe is no file, and opening it to read would wait for a writer: refused at once.
    {"pipe", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {"pipe", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {"pipe", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
    {"loop", GENERIC_READ, OPEN_EXISTING, ERROR_CANT_RESOLVE_FILENAME},
    {"no-such-folder/missing.dat", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    {"no-such-folder/new.dat", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
    {"folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    {"folder", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
}};

TEST_F(PlatformLayer, CreateFileAReportsTheSystemsErrorCodes)
{
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    std::filesystem::create_symlink("loop", "loop");
    // A device is no file either: made as /dev/null is, where root runs the tests.
    if (geteuid() == 0) {
        ASSERT_EQ(mknod("device", S_IFCHR | 0666, makedev(1, 3)), 0);
        for (const DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
            SetLastError(ERROR_SUCCESS);
            EXPECT_EQ(CreateFileA("device", access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        }
    }
    for (const OpenCase& c : openCases) {
        SCOPED_TRACE(testing::Message() << c.path << " access " << std::hex << c.access);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileA(c.path, c.access, FILE_SHARE_READ, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(headless::Live(ObjectKind::File), 0);
    }
}

struct SharingCase {
    DWORD firstAccess;
    DWORD firstShare;
    DWORD secondAccess;
    DWORD secondShare;
    DWORD secondDisposition;
    bool shared;
};
// The settings file's own pattern first: readers share reading, the writer shares reading.
constexpr std::array<SharingCase, 6> sharingCases{{
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, true},
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, false},
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, false},
    {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, true},
    {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, false},
}};

TEST_F(PlatformLayer, TwoOfOurHandlesOnOneFileFollowTheSharingRulesAndAViolationTruncatesNothing)
{
    for (const SharingCase& c : sharingCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "first " << c.firstAccess << "/" << c.firstShare << ", second "
                                        << c.secondAccess << "/" << c.secondShare);
        harness::WriteBytes("shared.dat", {1, 2, 3});
        HANDLE first = CreateFileA("shared.dat", c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = CreateFileA("shared.dat", c.secondAccess, c.secondShare, nullptr, c.secondDisposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.shared) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        CloseHandle(first);
        if (!c.shared) {
            EXPECT_EQ(harness::ReadBytes("shared.dat"), (std::vector<std::uint8_t>{1, 2, 3}));
        }
        EXPECT_EQ(headless::Live(ObjectKind::File), 0);
    }
}

// The steps of ReplaceFileA, each failed in turn: the files lie as Windows documents for the
// step (1175: both keep their names; 1176: the replaced file is gone, or with a backup both
// keep their names; 1177: the replaced file lies under the backup name). A name that is no
// file itself is never replaced.
struct ReplaceStep {
    const char* name;
    bool backup;
    std::vector<platform::FailureRule> failures;
    void (*lay)();
    DWORD error; // ERROR_SUCCESS: replaced
    const char* replaced;
    const char* replacement;
    const char* backupHolds;
};

// A file's text, "none" where there is none, "link" where the name is a link.
std::string Holds(const char* name)
{
    const auto type = std::filesystem::symlink_status(name).type();
    if (type == std::filesystem::file_type::not_found)
        return "none";
    if (type == std::filesystem::file_type::symlink)
        return "link";
    if (type != std::filesystem::file_type::regular)
        return "no file";
    const std::vector<std::uint8_t> bytes = harness::ReadBytes(name);
    return {bytes.begin(), bytes.end()};
}

void LayFiles()
{
    harness::WriteBytes("replaced.dat", {'o', 'l', 'd'});
    harness::WriteBytes("replacement.dat", {'n', 'e', 'w'});
}

const ReplaceStep replaceSteps[] = {
    {"Replaces", false, {}, LayFiles, ERROR_SUCCESS, "new", "none", "none"},
    {"ReplacesKeepingABackup", true, {}, LayFiles, ERROR_SUCCESS, "new", "none", "old"},
    {"CannotMoveTheReplacedAside", false, {{"ReplaceFileA moves the replaced", 1}}, LayFiles,
     ERROR_UNABLE_TO_REMOVE_REPLACED, "old", "new", "none"},
    {"CannotMoveTheReplacedToTheBackup", true, {{"ReplaceFileA moves the replaced", 1}}, LayFiles,
     ERROR_UNABLE_TO_REMOVE_REPLACED, "old", "new", "none"},
    {"CannotMoveTheReplacementIn", false, {{"ReplaceFileA moves the replacement", 1}}, LayFiles,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT, "none", "new", "none"},
    {"CannotMoveTheReplacementInWithABackup", true, {{"ReplaceFileA moves the replacement", 1}}, LayFiles,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT, "old", "new", "none"},
    {"CannotPutTheReplacedBack", true,
     {{"ReplaceFileA moves the replacement", 1}, {"ReplaceFileA puts back the replaced", 1}}, LayFiles,
     ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "none", "new", "old"},
    {"ALinkIsNotReplaced", false, {},
     [] {
         LayFiles();
         std::filesystem::rename("replaced.dat", "target.dat");
         std::filesystem::create_symlink("target.dat", "replaced.dat");
     },
     ERROR_ACCESS_DENIED, "link", "new", "none"},
    {"APipeIsNotReplaced", false, {},
     [] {
         LayFiles();
         std::filesystem::remove("replaced.dat");
         mkfifo("replaced.dat", 0644);
     },
     ERROR_ACCESS_DENIED, "no file", "new", "none"},
};

TEST_F(PlatformLayer, ReplaceFileAFailsAtEachStepAsWindowsDocuments)
{
    for (const ReplaceStep& step : replaceSteps) {
        SCOPED_TRACE(step.name);
        for (const char* name : {"replaced.dat", "replacement.dat", "backup.dat", "target.dat"})
            std::filesystem::remove(name);
        step.lay();
        headless::FailCalls(step.failures);
        SetLastError(ERROR_SUCCESS);
        const BOOL replaced =
            ReplaceFileA("replaced.dat", "replacement.dat", step.backup ? "backup.dat" : nullptr, 0, nullptr, nullptr);
        headless::FailCalls({});
        EXPECT_EQ(replaced, step.error == ERROR_SUCCESS ? TRUE : FALSE);
        if (step.error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), step.error);
        }
        EXPECT_EQ(Holds("replaced.dat"), step.replaced);
        EXPECT_EQ(Holds("replacement.dat"), step.replacement);
        EXPECT_EQ(Holds("backup.dat"), step.backupHolds);
    }
}

// A named mutex is claimed on the display by the first handle of its name and given back with
// the last; a name another process holds gives a handle with ERROR_ALREADY_EXISTS, and no claim.
TEST_F(PlatformLayer, ANamedMutexClaimsItsNameUntilItsLastHandleCloses)
{
    const auto baseline = headless::Live(ObjectKind::Mutex);
    HANDLE first = CreateMutexA(nullptr, FALSE, "Name");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, FALSE, "Name");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(first && second && first != second);
    EXPECT_TRUE(headless::NameClaimed("Name"));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(headless::NameClaimed("Name"));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(headless::NameClaimed("Name"));
    EXPECT_EQ(headless::Live(ObjectKind::Mutex), baseline);
    HANDLE unnamed = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(unnamed));

    UseMachine({.otherInstanceStarting = true});
    HANDLE other = CreateMutexA(nullptr, FALSE, "Name");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(other, nullptr);
    EXPECT_FALSE(headless::NameClaimed("Name"));
    EXPECT_TRUE(CloseHandle(other));
}

// --- Characters ---------------------------------------------------------------------------

struct CharacterRange {
    int first;
    int last;
    bool alphaNumeric;
    bool alpha;
};
// The digit keys' codes are the ASCII digits; the keypad's codes 0x60 to 0x69 read as a
// grave accent and the letters a to i, and none of them may pass for a digit.
constexpr std::array<CharacterRange, 8> characterRanges{{
    {0x2F, 0x2F, false, false}, // /
    {0x30, 0x39, true, false},  // 0 to 9
    {0x3A, 0x3A, false, false}, // :
    {0x41, 0x5A, true, true},   // A to Z
    {0x60, 0x60, false, false}, // grave accent
    {0x61, 0x69, true, true},   // a to i
    {0xB2, 0xB2, true, false},  // superscript two
    {0xD7, 0xD7, false, false}, // multiplication sign
}};

TEST_F(PlatformLayer, CharacterClassesFollowTheAnsiCodePage)
{
    for (const CharacterRange& range : characterRanges)
        for (int c = range.first; c <= range.last; ++c) {
            SCOPED_TRACE(testing::Message() << "0x" << std::hex << c);
            EXPECT_EQ(IsCharAlphaNumericA(static_cast<CHAR>(c)) != 0, range.alphaNumeric);
            EXPECT_EQ(IsCharAlphaA(static_cast<CHAR>(c)) != 0, range.alpha);
        }
}

// --- Messages -----------------------------------------------------------------------------

struct Seen {
    UINT message;
    WPARAM wParam;
    DWORD time;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> delivered;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_CREATE && message != WM_NCDESTROY)
        delivered.push_back({message, wParam, backend::NowMs()});
    return DefWindowProcA(window, message, wParam, lParam);
}

constexpr UINT probeMessage = 0x0400 + 7;

HWND CreateProbeWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "Probe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "Probe", "Probe", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOW);
    return window;
}

// Runs the usual message loop; the quit code, or -1 when the script ran out first.
int PumpMessages()
{
    const headless::Outcome outcome = headless::Run([] {
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return static_cast<int>(message.wParam);
    });
    return outcome.ended ? outcome.exitCode : -1;
}

class MessageQueue : public PlatformLayer {
protected:
    void SetUp() override
    {
        PlatformLayer::SetUp();
        delivered.clear();
        window = CreateProbeWindow();
        ASSERT_NE(window, nullptr);
    }
    HWND window = nullptr;
};

TEST_F(MessageQueue, PostedComeFirstThenTheQuitBeforeAnyInputPaintOrTimer)
{
    headless::KeyDown('A', 'a');
    headless::KeyUp('A');
    SetTimer(window, 1, 10, nullptr);
    headless::Busy(20);
    PostMessageA(window, probeMessage, 1, 0);
    PostQuitMessage(3);
    // Keys typed, a window that wants painting and a timer that is due: the quit comes first.
    EXPECT_EQ(PumpMessages(), 3);
    EXPECT_EQ(delivered, (std::vector<Seen>{{probeMessage, 1, 20}}));
}

TEST_F(MessageQueue, InputComesBeforePaintingAndTheCharacterBeforeTheNextKey)
{
    headless::KeyDown('A', 'a');
    headless::KeyUp('A');
    PostMessageA(window, probeMessage, 1, 0);
    EXPECT_EQ(PumpMessages(), -1);
    EXPECT_EQ(delivered, (std::vector<Seen>{{probeMessage, 1, 0},
                                            {WM_KEYDOWN, 'A', 0},
                                            {WM_CHAR, 'a', 0},
                                            {WM_KEYUP, 'A', 0},
                                            {WM_PAINT, 0, 0}}));
}

TEST_F(MessageQueue, TimersFireOnTheVirtualClockAndPaintingComesFirst)
{
    SetTimer(window, 1, 100, nullptr);
    SetTimer(window, 2, 250, nullptr);
    headless::Advance(300);
    headless::Call([this] { InvalidateRect(window, nullptr, FALSE); });
    headless::Advance(100);
    EXPECT_EQ(PumpMessages(), -1);
    EXPECT_EQ(delivered, (std::vector<Seen>{{WM_PAINT, 0, 0},
                                            {WM_TIMER, 1, 100},
                                            {WM_TIMER, 1, 200},
                                            {WM_TIMER, 2, 250},
                                            {WM_PAINT, 0, 300},
                                            {WM_TIMER, 1, 300},
                                            {WM_TIMER, 1, 400}}));
}

TEST_F(MessageQueue, ACheckInTheScriptRunsOnceTheInputBeforeItIsHandled)
{
    headless::KeyDown('A', 'a');
    headless::Call([] { EXPECT_EQ(delivered.size(), 3u) << "paint, key-down and its character"; });
    EXPECT_EQ(PumpMessages(), -1);
}

struct Chain {
    const char* name;
    void (*start)(HWND);
    std::vector<UINT> expected;
};

TEST_F(MessageQueue, DefaultProcessingClosesByWayOfDestroy)
{
    const std::array<Chain, 3> chains{{
        {"close", [](HWND w) { SendMessageA(w, WM_CLOSE, 0, 0); }, {WM_CLOSE, WM_DESTROY}},
        {"system close", [](HWND w) { SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
        {"Alt+F4",
         [](HWND) {
             headless::KeyDown(VK_F4, 0, true);
             PumpMessages();
         },
         {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
    }};
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        UseMachine({});
        delivered.clear();
        window = CreateProbeWindow();
        chain.start(window);
        std::vector<UINT> messages;
        for (const Seen& seen : delivered)
            if (seen.message != WM_PAINT)
                messages.push_back(seen.message);
        EXPECT_EQ(messages, chain.expected);
        EXPECT_EQ(FindWindowA("Probe", nullptr), nullptr);
    }
}

TEST_F(MessageQueue, DefaultPaintingValidatesTheUpdateRegion)
{
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE)) << "a window that appears needs painting";
    EXPECT_EQ(update.right, 64);
    EXPECT_EQ(update.bottom, 48);
    SendMessageA(window, WM_PAINT, 0, 0);
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

} // namespace
