// The spray-can cursor: which picture a color gets, recoloring in the display's format,
// mirroring with its hotspot, the "h" row, and every step of a build failing.
#include "program_harness.h"

#include "cursor/spray_cursor.h"
#include "display/screen_surface.h"
#include "resources/resource_ids.h"

#include <array>
#include <cstring>
#include <vector>

using harness::ProgramTest;

namespace {

constexpr int canSize = 32;
constexpr COLORREF keyRed = RGB(255, 0, 0);
constexpr COLORREF white = RGB(255, 255, 255);

using Image = std::vector<std::uint32_t>;

// A packed bitmap as the resource table holds it.
const BITMAPINFO* PackedDib(int number)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(number), RT_BITMAP);
    return static_cast<const BITMAPINFO*>(LockResource(LoadResource(nullptr, found)));
}

// Pixel (x, y), row 0 at the top, of the 1-bit mask or a 24-bit picture.
COLORREF DibPixel(const BITMAPINFO* dib, int x, int y)
{
    const BITMAPINFOHEADER& header = dib->bmiHeader;
    const int colors = header.biBitCount == 1 ? 2 : 0;
    const int rowBytes = (canSize * header.biBitCount + 31) / 32 * 4;
    const auto* bits = reinterpret_cast<const BYTE*>(dib) + header.biSize + 4 * colors;
    const BYTE* row = bits + (canSize - 1 - y) * rowBytes;
    if (header.biBitCount == 1) {
        const RGBQUAD& entry = dib->bmiColors[(row[x / 8] >> (7 - x % 8)) & 1];
        return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    }
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// The pointer image a picture gives in a color: transparent where the mask is white, the
// picture with key red replaced by the color where it is black.
Image ExpectedImage(int picture, COLORREF paint)
{
    const BITMAPINFO* mask = PackedDib(IDB_CAN_MASK);
    const BITMAPINFO* pixels = PackedDib(picture);
    Image image;
    for (int y = 0; y < canSize; ++y) {
        for (int x = 0; x < canSize; ++x) {
            COLORREF color = DibPixel(pixels, x, y);
            if (color == keyRed)
                color = paint;
            const bool opaque = DibPixel(mask, x, y) != white;
            image.push_back(opaque ? 0xFF000000u | GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color) : 0);
        }
    }
    return image;
}

Image Flipped(const Image& image)
{
    Image flipped(image.size());
    for (int y = 0; y < canSize; ++y)
        for (int x = 0; x < canSize; ++x)
            flipped[y * canSize + x] = image[y * canSize + canSize - 1 - x];
    return flipped;
}

using headless::LiveCounts;

class SprayCursor : public ProgramTest {
protected:
    void UseDepth(int bitsPerPixel, bool fiveFiveFive = false) { UseSystem({.bitsPerPixel = bitsPerPixel, .fiveFiveFive = fiveFiveFive}); }
    // The machine, with the display's layout learned as the start-up learns it.
    void UseSystem(const headless::Machine& machine)
    {
        UseMachine(machine);
        appState.instance = GetModuleHandleA(nullptr);
        HDC screen = GetDC(nullptr);
        LearnPixelLayout(screen);
        ReleaseDC(nullptr, screen);
    }

    HCURSOR Build(COLORREF color, bool mirrored)
    {
        appState.mirrorCursor = mirrored ? 1 : 0;
        return BuildSprayCursor(color);
    }
};

// At 24 bits the paint keeps its key red, so the chosen picture itself shows, with or
// without the white inner edge.
struct PictureCase {
    COLORREF color;
    int picture;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << std::hex << "0x" << c.color << (c.picture == IDB_CAN_PLAIN ? " plain" : " outlined");
}

class PictureChoice : public SprayCursor, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureChoice, ABrightByteAbove128TakesThePlainCan)
{
    UseDepth(24);
    ASSERT_NE(Build(GetParam().color, false), nullptr);
    EXPECT_EQ(headless::Cursor().argb, ExpectedImage(GetParam().picture, keyRed));
}

INSTANTIATE_TEST_SUITE_P(Colors, PictureChoice,
                         ::testing::Values(PictureCase{RGB(128, 128, 128), IDB_CAN_OUTLINED},
                                           PictureCase{RGB(0, 0, 0), IDB_CAN_OUTLINED},
                                           PictureCase{RGB(128, 0, 0), IDB_CAN_OUTLINED},
                                           PictureCase{RGB(129, 0, 0), IDB_CAN_PLAIN},
                                           PictureCase{RGB(0, 129, 0), IDB_CAN_PLAIN},
                                           PictureCase{RGB(0, 0, 129), IDB_CAN_PLAIN},
                                           PictureCase{white, IDB_CAN_PLAIN},
                                           // The top byte plays no part.
                                           PictureCase{0xFF000000 | RGB(128, 128, 128), IDB_CAN_OUTLINED}));

// Recoloring in the display's own bits. keyRedBytes and paintBytes are one pixel as the
// display stores it (32 bits: blue, green, red; 16 bits: the little-endian 5-6-5 or 5-5-5 word).
struct RecolorCase {
    int bitsPerPixel;
    int picture;
    COLORREF paint;
    int count;
    std::vector<BYTE> keyRedBytes;
    std::vector<BYTE> paintBytes;
    bool fiveFiveFive = false;
};

void PrintTo(const RecolorCase& c, std::ostream* out)
{
    *out << (c.picture == IDB_CAN_PLAIN ? "plain" : "outlined") << " at " << c.bitsPerPixel
         << (c.fiveFiveFive ? " bits of 5-5-5" : " bits");
}

class Recolor : public SprayCursor, public ::testing::WithParamInterface<RecolorCase> {};

TEST_P(Recolor, ReplacesExactlyTheKeyRedPixelsAndKeepsEveryOtherByte)
{
    const RecolorCase& c = GetParam();
    UseDepth(c.bitsPerPixel, c.fiveFiveFive);
    HPALETTE palette = nullptr;
    HBITMAP picture = LoadBitmapResource(appState.instance, c.picture, &palette);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(palette, nullptr);

    const int bytesPerPixel = c.bitsPerPixel / 8;
    const std::size_t bytes = canSize * canSize * static_cast<std::size_t>(bytesPerPixel);
    std::vector<BYTE> before(bytes);
    ASSERT_EQ(GetBitmapBits(picture, static_cast<LONG>(bytes), before.data()), static_cast<LONG>(bytes));
    // A fourth byte that differs from pixel to pixel shows that recoloring leaves it alone.
    if (bytesPerPixel == 4) {
        for (std::size_t i = 0; i < bytes / 4; ++i)
            before[4 * i + 3] = static_cast<BYTE>(i * 37 + 1);
        ASSERT_NE(SetBitmapBits(picture, static_cast<DWORD>(bytes), before.data()), 0);
    }

    EXPECT_EQ(ReplaceBitmapColor(picture, keyRed, c.paint), c.count);

    std::vector<BYTE> after(bytes);
    ASSERT_EQ(GetBitmapBits(picture, static_cast<LONG>(bytes), after.data()), static_cast<LONG>(bytes));
    const std::size_t colorBytes = c.keyRedBytes.size();
    int keyRedPixels = 0;
    for (std::size_t i = 0; i < bytes; i += static_cast<std::size_t>(bytesPerPixel)) {
        const bool isKeyRed = std::memcmp(&before[i], c.keyRedBytes.data(), colorBytes) == 0;
        keyRedPixels += isKeyRed ? 1 : 0;
        std::vector<BYTE> expected(before.begin() + static_cast<std::ptrdiff_t>(i),
                                   before.begin() + static_cast<std::ptrdiff_t>(i) + bytesPerPixel);
        if (isKeyRed)
            std::copy(c.paintBytes.begin(), c.paintBytes.end(), expected.begin());
        ASSERT_EQ(std::vector<BYTE>(after.begin() + static_cast<std::ptrdiff_t>(i),
                                    after.begin() + static_cast<std::ptrdiff_t>(i) + bytesPerPixel),
                  expected)
            << "pixel " << i / static_cast<std::size_t>(bytesPerPixel);
    }
    EXPECT_EQ(keyRedPixels, c.count);

    DeleteObject(picture);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, Recolor,
    ::testing::Values(RecolorCase{32, IDB_CAN_OUTLINED, RGB(10, 200, 30), 96, {0x00, 0x00, 0xFF}, {0x1E, 0xC8, 0x0A}},
                      RecolorCase{32, IDB_CAN_PLAIN, RGB(10, 200, 30), 128, {0x00, 0x00, 0xFF}, {0x1E, 0xC8, 0x0A}},
                      RecolorCase{32, IDB_CAN_OUTLINED, keyRed, 96, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0xFF}},
                      RecolorCase{32, IDB_CAN_PLAIN, keyRed, 128, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0xFF}},
                      // The low 3, 2 and 3 bits of the color's bytes are dropped.
                      RecolorCase{16, IDB_CAN_OUTLINED, RGB(7, 3, 7), 96, {0x00, 0xF8}, {0x00, 0x00}},
                      RecolorCase{16, IDB_CAN_PLAIN, RGB(8, 4, 8), 128, {0x00, 0xF8}, {0x21, 0x08}},
                      RecolorCase{16, IDB_CAN_PLAIN, keyRed, 128, {0x00, 0xF8}, {0x00, 0xF8}},
                      // 5-5-5 drops the low 3 bits of green as well: key red is 0x7C00.
                      RecolorCase{16, IDB_CAN_OUTLINED, RGB(7, 7, 7), 96, {0x00, 0x7C}, {0x00, 0x00}, true},
                      RecolorCase{16, IDB_CAN_PLAIN, RGB(8, 4, 8), 128, {0x00, 0x7C}, {0x01, 0x04}, true},
                      RecolorCase{16, IDB_CAN_PLAIN, RGB(8, 8, 8), 128, {0x00, 0x7C}, {0x21, 0x04}, true},
                      RecolorCase{16, IDB_CAN_PLAIN, keyRed, 128, {0x00, 0x7C}, {0x00, 0x7C}, true}));

// Mirroring flips the pixels at 32 and 16 bits only; the hotspot follows mirrorCursor at
// every depth.
struct MirrorCase {
    int bitsPerPixel;
    bool flipsPixels;
    bool fiveFiveFive = false;
};

void PrintTo(const MirrorCase& c, std::ostream* out)
{
    *out << c.bitsPerPixel << (c.fiveFiveFive ? " bits of 5-5-5" : " bits");
}

class Mirror : public SprayCursor, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(Mirror, FlipsTheImageLeftToRightAndMovesTheHotspotTo25)
{
    UseDepth(GetParam().bitsPerPixel, GetParam().fiveFiveFive);
    const COLORREF paint = RGB(40, 90, 200);
    ASSERT_NE(Build(paint, false), nullptr);
    const headless::CursorImage upright = headless::Cursor();
    EXPECT_EQ(upright.hotX, 6);
    EXPECT_EQ(upright.hotY, 9);

    ASSERT_NE(Build(paint, true), nullptr);
    const headless::CursorImage mirrored = headless::Cursor();
    EXPECT_EQ(mirrored.hotX, 25);
    EXPECT_EQ(mirrored.hotY, 9);
    ASSERT_NE(Flipped(upright.argb), upright.argb);
    EXPECT_EQ(mirrored.argb, GetParam().flipsPixels ? Flipped(upright.argb) : upright.argb);
}

INSTANTIATE_TEST_SUITE_P(Depths, Mirror,
                         ::testing::Values(MirrorCase{32, true}, MirrorCase{16, true}, MirrorCase{16, true, true},
                                           MirrorCase{24, false}, MirrorCase{8, false}));

TEST_F(SprayCursor, ShowsTheCurrentColorAt32BitsAndKeepsNothing)
{
    UseDepth(32);
    const auto baseline = LiveCounts();
    ASSERT_NE(Build(RGB(40, 90, 200), false), nullptr);
    EXPECT_EQ(headless::Cursor().argb, ExpectedImage(IDB_CAN_PLAIN, RGB(40, 90, 200)));
    ASSERT_NE(Build(RGB(100, 20, 0), false), nullptr);
    EXPECT_EQ(headless::Cursor().argb, ExpectedImage(IDB_CAN_OUTLINED, RGB(100, 20, 0)));
    EXPECT_EQ(LiveCounts(), baseline);
}

// A color as a 16-bit display keeps it, widened back to 8 bits a channel.
COLORREF Kept(COLORREF color, bool fiveFiveFive)
{
    const auto keep = [](unsigned level, unsigned bits) {
        const unsigned kept = level >> (8 - bits);
        return static_cast<BYTE>(bits == 6 ? kept << 2 | kept >> 4 : kept << 3 | kept >> 2);
    };
    return RGB(keep(GetRValue(color), 5), keep(GetGValue(color), fiveFiveFive ? 5 : 6), keep(GetBValue(color), 5));
}

// At 16 bits of either layout the can shows the color, as the display keeps it, and no red.
class SixteenBits : public SprayCursor, public ::testing::WithParamInterface<bool> {};

TEST_P(SixteenBits, ShowTheCurrentColorInTheDisplaysLayout)
{
    UseDepth(16, GetParam());
    for (const COLORREF paint : {RGB(40, 90, 200), RGB(100, 20, 0)}) {
        ASSERT_NE(Build(paint, false), nullptr);
        EXPECT_EQ(headless::Cursor().argb, ExpectedImage(paint == RGB(40, 90, 200) ? IDB_CAN_PLAIN : IDB_CAN_OUTLINED,
                                                         Kept(paint, GetParam())));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SixteenBits, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FiveFiveFive" : "FiveSixFive"; });

// Under a system's own calls, as under Wine, destroying the pointer's cursor takes it away:
// each cursor is destroyed once the next is shown, and the mask goes in as a monochrome copy.
TEST_F(SprayCursor, UnderTheSystemsCallsThePointerStaysAndOneCursorIsHeld)
{
    UseSystem(headless::Windows10());
    const auto baseline = LiveCounts();
    for (const COLORREF paint : {RGB(40, 90, 200), RGB(100, 20, 0), RGB(0, 0, 0)}) {
        const HCURSOR built = Build(paint, true);
        ASSERT_NE(built, nullptr);
        EXPECT_TRUE(headless::Cursor().shown);
        EXPECT_EQ(headless::Cursor().argb, Flipped(ExpectedImage(paint == RGB(40, 90, 200) ? IDB_CAN_PLAIN : IDB_CAN_OUTLINED, paint)));
        EXPECT_EQ(appState.shownCursor, built);
        auto held = baseline;
        held[static_cast<std::size_t>(platform::ObjectKind::Cursor)] += 1;
        EXPECT_EQ(LiveCounts(), held);
    }
}

// A failed copy of the mask fails the build: the pointer goes, the last cursor with it.
class SystemMaskFailure : public SprayCursor, public ::testing::WithParamInterface<const char*> {};

TEST_P(SystemMaskFailure, HidesThePointerAndReleasesEverything)
{
    UseSystem(headless::Windows10());
    const auto baseline = LiveCounts();
    ASSERT_NE(Build(RGB(40, 90, 200), false), nullptr);
    headless::FailCalls({{GetParam(), 1}});
    EXPECT_EQ(Build(RGB(100, 20, 0), false), nullptr);
    headless::FailCalls({});
    EXPECT_FALSE(headless::Cursor().shown);
    EXPECT_EQ(appState.shownCursor, nullptr);
    EXPECT_EQ(LiveCounts(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Steps, SystemMaskFailure,
                         ::testing::Values("CreateCompatibleDC", "CreateCompatibleBitmap", "BitBlt"));

// The mask's palette is selected back out of the screen context before the context goes
// back, so the caller can delete it; one left in a common context would outlive its deletion.
TEST_F(SprayCursor, TheMaskLoadGivesTheScreenContextBackWithoutItsPalette)
{
    UseDepth(32);
    HPALETTE palette = nullptr;
    HBITMAP mask = LoadBitmapResource(appState.instance, IDB_CAN_MASK, &palette);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(DeleteObject(palette)) << "the palette is still selected into the released screen context";
    EXPECT_TRUE(DeleteObject(mask));
    EXPECT_EQ(headless::Live(platform::ObjectKind::Palette), 0);
}

// The first start takes the defaults: slot 0, black, mirrored.
TEST_F(SprayCursor, PressingHTwiceBringsBackTheFirstOrientation)
{
    const Image firstStart = Flipped(ExpectedImage(IDB_CAN_OUTLINED, RGB(0, 0, 0)));
    const auto expect = [](std::int32_t mirror, int hotX, const Image& image) {
        headless::Call([=] {
            EXPECT_EQ(appState.mirrorCursor, mirror);
            EXPECT_EQ(headless::Cursor().hotX, hotX);
            EXPECT_EQ(headless::Cursor().argb, image);
        });
    };
    expect(1, 25, firstStart);
    headless::Type('h');
    expect(0, 6, Flipped(firstStart));
    headless::Type('h');
    expect(1, 25, firstStart);
    harness::RunProgram();
}

// Every step of a mirrored build, failed at its occurrence within the build.
enum class BuildOutcome { KeepsLastShape, HidesPointer, BuildsWithoutPalette };

struct FailureCase {
    const char* call;
    int occurrence;
    BuildOutcome outcome;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.call << " #" << c.occurrence; }

class BuildFailure : public SprayCursor, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailure, ReleasesEverythingAndLeavesThePointerAsTheTableSays)
{
    UseDepth(32);
    ASSERT_NE(Build(RGB(0, 0, 0), true), nullptr);
    const headless::CursorImage last = headless::Cursor();
    const auto baseline = LiveCounts();

    const COLORREF paint = RGB(30, 200, 90);
    headless::FailCalls({{GetParam().call, GetParam().occurrence}});
    HCURSOR built = Build(paint, true);
    headless::FailCalls({});

    EXPECT_EQ(LiveCounts(), baseline);
    switch (GetParam().outcome) {
    case BuildOutcome::KeepsLastShape:
        EXPECT_EQ(built, nullptr);
        EXPECT_EQ(headless::Cursor().installs, last.installs);
        EXPECT_TRUE(headless::Cursor().shown);
        EXPECT_EQ(headless::Cursor().argb, last.argb);
        break;
    case BuildOutcome::HidesPointer:
        EXPECT_EQ(built, nullptr);
        EXPECT_EQ(headless::Cursor().installs, last.installs + 1);
        EXPECT_FALSE(headless::Cursor().shown);
        break;
    case BuildOutcome::BuildsWithoutPalette:
        EXPECT_NE(built, nullptr);
        EXPECT_EQ(headless::Cursor().argb, Flipped(ExpectedImage(IDB_CAN_PLAIN, paint)));
        break;
    }
}

// A build calls, in order: the picture's load (FindResourceA, LoadResource, LockResource,
// GetDC 1, CreateDIBitmap 1), the mask's load (the same, GetDC 2, with its palette:
// GlobalAlloc, GlobalLock, CreatePalette, SelectPalette, RealizePalette; CreateDIBitmap 2),
// the recolor (GetBitmapBits 1, GetDC 3, SetBitmapBits 1), the picture's mirror (2, 4, 2)
// and the mask's (3, 5, 3), then CreateIconIndirect.
INSTANTIATE_TEST_SUITE_P(
    Steps, BuildFailure,
    ::testing::Values(FailureCase{"FindResourceA", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"FindResourceA", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"LoadResource", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"LoadResource", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"LockResource", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"LockResource", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetDC", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetDC", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetDC", 3, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetDC", 4, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetDC", 5, BuildOutcome::KeepsLastShape},
                      FailureCase{"SelectPalette", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"RealizePalette", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"CreateDIBitmap", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"CreateDIBitmap", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetBitmapBits", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetBitmapBits", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"GetBitmapBits", 3, BuildOutcome::KeepsLastShape},
                      FailureCase{"SetBitmapBits", 1, BuildOutcome::KeepsLastShape},
                      FailureCase{"SetBitmapBits", 2, BuildOutcome::KeepsLastShape},
                      FailureCase{"SetBitmapBits", 3, BuildOutcome::KeepsLastShape},
                      FailureCase{"CreateIconIndirect", 1, BuildOutcome::HidesPointer},
                      // Without its palette the mask still loads.
                      FailureCase{"GlobalAlloc", 1, BuildOutcome::BuildsWithoutPalette},
                      FailureCase{"GlobalLock", 1, BuildOutcome::BuildsWithoutPalette},
                      FailureCase{"CreatePalette", 1, BuildOutcome::BuildsWithoutPalette}));

} // namespace
