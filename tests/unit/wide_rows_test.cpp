// The layer's pixel loops run vectorised over rows of 16 pixels and more, one pixel at a time
// below that: a wide row must give every pixel exactly what a one-pixel row gives it. And the
// headless screen's writes, copied in whole spans, keep off the open dialog to the pixel.
#include "gdi/pixels.h"
#include "program_harness.h"

#include <array>
#include <vector>

namespace {

class WideRows : public harness::ProgramTest {
protected:
    void UseScreen(int bitsPerPixel) { UseMachine({64, 4, bitsPerPixel}); }
};

// Over two vector bodies and a tail.
constexpr int wide = 40;
constexpr std::array<int, 2> depths{32, 16};

// Values over the whole byte range, different in each channel and pixel.
std::uint8_t Level(int pixel, int channel) { return static_cast<std::uint8_t>((pixel * 97 + channel * 59 + 13) & 255); }

std::vector<std::uint8_t> ScreenRowBytes(int y, int bitsPerPixel)
{
    const std::uint8_t* row = headless::ScreenRow(y);
    return {row, row + 64 * bitsPerPixel / 8};
}

// Sources of every kind: transparent, opaque, and colors above their alpha, whose sums are held
// at 255.
void FillSource(std::uint8_t* bits)
{
    for (int x = 0; x < wide; ++x) {
        std::uint8_t* p = bits + 4 * x;
        for (int c = 0; c < 3; ++c)
            p[c] = Level(x, c);
        p[3] = x % 7 == 0 ? 255 : x % 11 == 0 ? 0 : Level(x, 3);
    }
}

void FillScreenRow(int y, int bitsPerPixel)
{
    std::uint8_t* row = headless::ScreenRow(y);
    for (int i = 0; i < 64 * bitsPerPixel / 8; ++i)
        row[i] = Level(i, 4);
}

struct BlendCase {
    const char* name;
    BLENDFUNCTION blend;
};
constexpr std::array<BlendCase, 3> blendCases{{
    {"per-pixel alpha", {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}},
    {"per-pixel and constant alpha", {AC_SRC_OVER, 0, 128, AC_SRC_ALPHA}},
    {"constant alpha alone", {AC_SRC_OVER, 0, 200, 0}},
}};

// The screen's row 1 after the source row is blended at x = 3, whole or a pixel at a time.
std::vector<std::uint8_t> BlendedRow(int bitsPerPixel, BLENDFUNCTION blend, bool pixelByPixel)
{
    FillScreenRow(1, bitsPerPixel);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), wide, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP source = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    FillSource(static_cast<std::uint8_t*>(bits));
    SelectObject(memory, source);
    if (pixelByPixel) {
        for (int x = 0; x < wide; ++x)
            EXPECT_TRUE(AlphaBlend(screen, 3 + x, 1, 1, 1, memory, x, 0, 1, 1, blend));
    } else {
        EXPECT_TRUE(AlphaBlend(screen, 3, 1, wide, 1, memory, 0, 0, wide, 1, blend));
    }
    DeleteDC(memory);
    DeleteObject(source);
    ReleaseDC(nullptr, screen);
    return ScreenRowBytes(1, bitsPerPixel);
}

TEST_F(WideRows, AWideBlendGivesEachPixelWhatAOnePixelBlendGives)
{
    for (const int bitsPerPixel : depths) {
        for (const BlendCase& c : blendCases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << bitsPerPixel << " bits");
            UseScreen(bitsPerPixel);
            FillScreenRow(1, bitsPerPixel);
            const std::vector<std::uint8_t> before = ScreenRowBytes(1, bitsPerPixel);
            const std::vector<std::uint8_t> pixelByPixel = BlendedRow(bitsPerPixel, c.blend, true);
            EXPECT_NE(pixelByPixel, before);
            EXPECT_EQ(BlendedRow(bitsPerPixel, c.blend, false), pixelByPixel);
        }
    }
}

// A DIB of the given width, one row, with a fourth byte at 32 bits that the display drops.
std::vector<std::uint8_t> DibRow(int bitCount, int first, int width)
{
    const int stride = ((width * bitCount + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
        std::uint8_t* p = bits.data() + x * bitCount / 8;
        for (int c = 0; c < 3; ++c)
            p[c] = Level(first + x, c);
        if (bitCount == 32)
            p[3] = 0xA5;
    }
    return bits;
}

std::vector<std::uint8_t> Converted(int bitCount, int first, int width, int bitsPerPixel)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, 1, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> bits = DibRow(bitCount, first, width);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(width * bitsPerPixel / 8));
    EXPECT_EQ(GetBitmapBits(bitmap, static_cast<LONG>(stored.size()), stored.data()), static_cast<LONG>(stored.size()));
    DeleteObject(bitmap);
    return stored;
}

TEST_F(WideRows, AWideDibIsStoredAsItsPixelsAreOneByOne)
{
    for (const int bitsPerPixel : depths) {
        for (const int bitCount : {24, 32}) {
            SCOPED_TRACE(testing::Message() << bitCount << "-bit DIB at " << bitsPerPixel << " bits");
            UseScreen(bitsPerPixel);
            std::vector<std::uint8_t> oneByOne;
            for (int x = 0; x < wide; ++x) {
                const std::vector<std::uint8_t> pixel = Converted(bitCount, x, 1, bitsPerPixel);
                oneByOne.insert(oneByOne.end(), pixel.begin(), pixel.end());
            }
            EXPECT_EQ(Converted(bitCount, 0, wide, bitsPerPixel), oneByOne);
        }
    }
}

// Writes that start, end or lie beside, across or inside the open dialog's area, each end
// placed from one of its edges; all of them cross its top edge.
enum class Edge { Left, Right };
struct WriteEnd {
    Edge from;
    int offset;
};
struct WriteCase {
    const char* name;
    WriteEnd left;
    WriteEnd right;
};
constexpr std::array<WriteCase, 6> writeCases{{
    {"ending at its left edge", {Edge::Left, -20}, {Edge::Left, 0}},
    {"over its left edge", {Edge::Left, -5}, {Edge::Left, 7}},
    {"across it", {Edge::Left, -3}, {Edge::Right, 3}},
    {"inside it", {Edge::Left, 2}, {Edge::Right, -2}},
    {"over its right edge", {Edge::Right, -6}, {Edge::Right, 5}},
    {"starting at its right edge", {Edge::Right, 0}, {Edge::Right, 20}},
}};

int Place(const WriteEnd& end, const backend::Rect& dialog) { return (end.from == Edge::Left ? dialog.left : dialog.right) + end.offset; }

TEST_F(WideRows, AWriteShowsEverywhereButUnderTheOpenDialog)
{
    for (const int bitsPerPixel : depths) {
        for (const WriteCase& c : writeCases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << bitsPerPixel << " bits");
            UseMachine({640, 480, bitsPerPixel});
            headless::FillScreen(RGB(1, 2, 3));
            const std::uint32_t customColors[16]{};
            ASSERT_TRUE(backend::OpenColorDialog("test", 0, customColors, true, nullptr));
            const backend::Rect dialog = headless::Dialog().area;
            const backend::Rect area{Place(c.left, dialog), dialog.top - 2, Place(c.right, dialog), dialog.top + 2};
            const int width = area.right - area.left, stride = width * bitsPerPixel / 8;
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * 4);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < width; ++x)
                    platform::pixels::Write(pixels.data() + y * stride, x, bitsPerPixel, RGB(250, 0, 0));
            backend::WriteScreen(area, pixels.data(), stride);
            for (int y = area.top - 1; y <= area.bottom; ++y) {
                for (int x = area.left - 1; x <= area.right; ++x) {
                    const bool underDialog = x >= dialog.left && x < dialog.right && y >= dialog.top && y < dialog.bottom;
                    const bool written = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                    const COLORREF expected = underDialog ? headless::dialogFace : written ? RGB(248, 0, 0) : RGB(0, 0, 0);
                    ASSERT_EQ(headless::ScreenPixel(x, y) & 0xF8F8F8, expected & 0xF8F8F8) << "at " << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
