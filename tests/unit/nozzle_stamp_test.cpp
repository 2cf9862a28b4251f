// The nozzle stamp on the headless screen, pixel for pixel: where it lands, how it blends,
// when the spray rows paint it, the size ladder, and every failed step.
#include "program_harness.h"
#include "stamp_model.h"

#include "app/main_window.h"
#include "resources/resource_ids.h"
#include "spray/nozzle_stamp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using harness::ProgramTest;

namespace {

using stamp_model::BlendPixel;
using stamp_model::CornerAt;
using stamp_model::fiveFiveFive;
using stamp_model::fiveSixFive;
using stamp_model::ladder;
using stamp_model::Point;
using stamp_model::RungOf;
using stamp_model::Screen;
using stamp_model::Stamp;

constexpr Point pointer{100, 50};
constexpr COLORREF paint = RGB(250, 120, 30);

// "settings.dat" with a ring of two slots whose first, current, holds the color.
void WriteSettings(COLORREF color, int nozzleSize)
{
    std::vector<std::uint8_t> bytes{2, 0, 0, 0, static_cast<std::uint8_t>(nozzleSize), 0,
                                    GetRValue(color), GetGValue(color), GetBValue(color)};
    bytes.resize(3 * 2 + 54, 0);
    harness::WriteBytes("settings.dat", bytes);
}

// Runs check at this moment of the virtual clock, once the program has also handled a
// timer tick that falls due at this very moment.
void Then(std::function<void()> check)
{
    headless::Advance(0);
    headless::Call(std::move(check));
}

Screen Capture(int bitsPerPixel)
{
    const headless::Machine machine;
    const std::uint8_t* first = headless::ScreenRow(0);
    return {machine.width, machine.height, bitsPerPixel, headless::ScreenStride(),
            {first, first + headless::ScreenStride() * machine.height}};
}

// Every byte of the screen different from its neighbours, so a pixel blended from or onto
// the wrong place shows; 5-5-5 words keep their unused top bit clear.
void PaintPattern(bool fiveFiveFive)
{
    const headless::Machine machine;
    for (int y = 0; y < machine.height; ++y)
        for (int i = 0; i < headless::ScreenStride(); ++i)
            headless::ScreenRow(y)[i] = static_cast<std::uint8_t>((i * 29 + y * 71) % 251 & (fiveFiveFive && i % 2 ? 0x7F : 0xFF));
}

void FillPixels(const std::vector<std::uint8_t>& pixel)
{
    const headless::Machine machine;
    for (int y = 0; y < machine.height; ++y)
        for (int i = 0; i < headless::ScreenStride(); ++i)
            headless::ScreenRow(y)[i] = pixel[static_cast<std::size_t>(i) % pixel.size()];
}

::testing::AssertionResult SameScreen(const Screen& actual, const Screen& expected)
{
    const auto difference = std::mismatch(actual.bytes.begin(), actual.bytes.end(), expected.bytes.begin());
    if (difference.first == actual.bytes.end())
        return ::testing::AssertionSuccess();
    const auto at = static_cast<int>(difference.first - actual.bytes.begin());
    const int bytesPerPixel = actual.bitsPerPixel / 8;
    const int x = at % headless::ScreenStride() / bytesPerPixel, y = at / headless::ScreenStride();
    return ::testing::AssertionFailure() << "first difference at pixel (" << x << ", " << y << "), byte "
                                         << at % bytesPerPixel << ": " << int{*difference.first} << " instead of "
                                         << int{*difference.second};
}

// How far the 19 spot around the pointer is from the color, summed over its channels.
int DistanceFromColor(Screen& screen, COLORREF color)
{
    int distance = 0;
    for (int y = pointer.y - 9; y <= pointer.y + 9; ++y) {
        for (int x = pointer.x - 9; x <= pointer.x + 9; ++x) {
            const std::uint8_t* p = screen.Pixel(x, y);
            distance += std::abs(p[0] - GetBValue(color)) + std::abs(p[1] - GetGValue(color)) +
                        std::abs(p[2] - GetRValue(color));
        }
    }
    return distance;
}

using headless::LiveCounts;

std::int32_t StampNow()
{
    HDC screen = GetDC(nullptr);
    const std::int32_t result = SprayStamp(screen);
    ReleaseDC(nullptr, screen);
    return result;
}

class NozzleStamp : public ProgramTest {
protected:
    // A machine of this depth over the pattern, and a program that starts with the color
    // current at this nozzle size.
    void Start(int bitsPerPixel, COLORREF color, int nozzleSize) { Start({.bitsPerPixel = bitsPerPixel}, color, nozzleSize); }
    void Start(const headless::Machine& machine, COLORREF color, int nozzleSize)
    {
        UseMachine(machine);
        WriteSettings(color, nozzleSize);
        PaintPattern(machine.bitsPerPixel == 16 && machine.fiveFiveFive);
        before = Capture(machine.bitsPerPixel);
    }

    Screen before{};
};

// On the live desktop's machine, or on a 16-bit display of 5-5-5 words, or where the system
// composes and the program draws on its copy of the desktop.
struct SpotCase {
    int size;
    int bitsPerPixel;
    Point at;
    Point corner;
    bool fiveFiveFive = false;
    bool composes = false;
};

void PrintTo(const SpotCase& c, std::ostream* out)
{
    *out << c.size << " at " << c.bitsPerPixel << (c.fiveFiveFive ? " bits of 5-5-5" : " bits") << ", pointer "
         << c.at.x << ", " << c.at.y << (c.composes ? ", composed" : "");
}

class Spot : public NozzleStamp, public ::testing::WithParamInterface<SpotCase> {};

TEST_P(Spot, OnePressBlendsTheUpsideDownMaskWithItsCornerHalfASizeUpAndLeft)
{
    const SpotCase& c = GetParam();
    headless::Machine machine{.bitsPerPixel = c.bitsPerPixel, .fiveFiveFive = c.fiveFiveFive};
    Start(c.composes ? headless::Windows10(machine) : machine, paint, c.size);
    headless::ObjectCounts baseline{};
    headless::MoveTo(c.at.x, c.at.y);
    Then([&] { baseline = LiveCounts(); });
    headless::Press(1);
    Then([&] {
        Screen expected = before;
        Stamp(expected, c.size, c.corner, paint, c.fiveFiveFive ? fiveFiveFive : fiveSixFive);
        EXPECT_TRUE(SameScreen(Capture(c.bitsPerPixel), expected));
        EXPECT_EQ(LiveCounts(), baseline);
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Spot,
    ::testing::Values(SpotCase{13, 32, pointer, {94, 44}}, SpotCase{19, 32, pointer, {91, 41}},
                      SpotCase{25, 32, pointer, {88, 38}}, SpotCase{32, 32, pointer, {84, 34}},
                      SpotCase{13, 16, pointer, {94, 44}}, SpotCase{19, 16, pointer, {91, 41}},
                      SpotCase{25, 16, pointer, {88, 38}}, SpotCase{32, 16, pointer, {84, 34}},
                      // Across the screen's edges only the part on the screen is painted.
                      SpotCase{19, 32, {3, 2}, {-6, -7}}, SpotCase{32, 32, {639, 479}, {623, 463}},
                      SpotCase{25, 16, {0, 479}, {-12, 467}}, SpotCase{32, 16, {630, 5}, {614, -11}},
                      SpotCase{13, 16, pointer, {94, 44}, true}, SpotCase{19, 16, pointer, {91, 41}, true},
                      SpotCase{32, 16, {630, 5}, {614, -11}, true},
                      SpotCase{19, 32, pointer, {91, 41}, false, true}, SpotCase{32, 32, {639, 479}, {623, 463}, false, true},
                      SpotCase{19, 16, pointer, {91, 41}, false, true}, SpotCase{25, 16, {0, 479}, {-12, 467}, true, true}));

TEST_F(NozzleStamp, TheNineteenSpotIsTheColorAtThePointerAndBrighterAboveAndRight)
{
    struct Neighbour {
        int dx;
        int dy;
        unsigned mask;
    };
    constexpr std::array<Neighbour, 5> neighbours{{{0, 0, 255}, {0, -1, 230}, {0, 1, 226}, {-1, 0, 226}, {1, 0, 230}}};
    Start(32, paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    Then([&] {
        EXPECT_EQ(headless::ScreenPixel(pointer.x, pointer.y), paint);
        Screen after = Capture(32);
        for (const Neighbour& n : neighbours) {
            std::array<std::uint8_t, 4> expected;
            std::copy_n(before.Pixel(pointer.x + n.dx, pointer.y + n.dy), 4, expected.begin());
            BlendPixel(expected.data(), 32, n.mask, paint);
            const std::uint8_t* actual = after.Pixel(pointer.x + n.dx, pointer.y + n.dy);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual)) << n.dx << ", " << n.dy;
        }
    });
    harness::RunProgram();
}

TEST_F(NozzleStamp, HoldingStillStampsOnEveryTickAndEachStampMovesTheSpotTowardTheColor)
{
    Start(32, paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    Screen expected = before;
    int lastDistance = DistanceFromColor(before, paint);
    for (int stamps = 1; stamps <= 4; ++stamps) {
        Then([&, stamps] {
            Stamp(expected, 19, CornerAt(19, pointer), paint);
            Screen now = Capture(32);
            EXPECT_TRUE(SameScreen(now, expected)) << "after " << stamps << " stamps";
            EXPECT_LT(DistanceFromColor(now, paint), lastDistance);
            lastDistance = DistanceFromColor(now, paint);
        });
        // Half a period adds nothing; the tick at the full period adds one stamp.
        headless::Advance(50);
        Then([&, stamps] { EXPECT_TRUE(SameScreen(Capture(32), expected)) << "between ticks after " << stamps; });
        headless::Advance(50);
    }
    harness::RunProgram();
}

TEST_F(NozzleStamp, EveryMouseMovementStampsOnceAtTheNewPosition)
{
    constexpr std::array<Point, 3> moves{{{200, 100}, {300, 150}, {310, 155}}};
    Start(32, paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    // Each movement handled before the next, so that no two merge into one.
    for (const Point& move : moves) {
        headless::Advance(0);
        headless::MoveTo(move.x, move.y);
    }
    Then([&] {
        Screen expected = before;
        Stamp(expected, 19, CornerAt(19, pointer), paint);
        for (const Point& move : moves)
            Stamp(expected, 19, CornerAt(19, move), paint);
        EXPECT_TRUE(SameScreen(Capture(32), expected));
    });
    harness::RunProgram();
}

TEST_F(NozzleStamp, AfterTheReleaseNeitherTicksNorMovementsPaint)
{
    Start(32, paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    Then([] { EXPECT_TRUE(headless::MainWindowTimerRunning(1)); });
    headless::Advance(50);
    headless::Release(1);
    // Timer 1 is stopped, not left ticking into an idle window.
    Then([] { EXPECT_FALSE(headless::MainWindowTimerRunning(1)); });
    headless::Advance(500);
    headless::MoveTo(200, 100);
    Then([&] {
        Screen expected = before;
        Stamp(expected, 19, CornerAt(19, pointer), paint);
        EXPECT_TRUE(SameScreen(Capture(32), expected));
        EXPECT_EQ(appState.sprayButtonDown, 0);
    });
    harness::RunProgram();
}

// Messages handed to the window directly: the timer's identifier is not looked at, and
// while idle neither row paints.
struct MessageCase {
    const char* name;
    bool spraying;
    UINT message;
    WPARAM wParam;
    int stampsAdded;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class SprayMessage : public NozzleStamp, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SprayMessage, ReturnsZeroAndStampsOnlyWhileSpraying)
{
    const MessageCase& c = GetParam();
    Start(32, paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    if (c.spraying)
        headless::Press(1);
    Then([&] {
        EXPECT_EQ(SendMessageA(platform::MainWindow(), c.message, c.wParam, 0), 0);
        Screen expected = before;
        for (int i = 0; i < (c.spraying ? 1 : 0) + c.stampsAdded; ++i)
            Stamp(expected, 19, CornerAt(19, pointer), paint);
        EXPECT_TRUE(SameScreen(Capture(32), expected));
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Rows, SprayMessage,
                         ::testing::Values(MessageCase{"idle timer 1", false, WM_TIMER, 1, 0},
                                           MessageCase{"idle timer 7", false, WM_TIMER, 7, 0},
                                           MessageCase{"idle move", false, WM_MOUSEMOVE, 0, 0},
                                           MessageCase{"spraying timer 1", true, WM_TIMER, 1, 1},
                                           MessageCase{"spraying timer 7", true, WM_TIMER, 7, 1},
                                           MessageCase{"spraying move", true, WM_MOUSEMOVE, 0, 1}));

// At depths other than 32 and 16 the stamp surface stays empty, so the blend changes nothing.
class OtherDepth : public NozzleStamp, public ::testing::WithParamInterface<int> {};

TEST_P(OtherDepth, WritesNoPixelAndTheResultIsTheBlends)
{
    Start(GetParam(), paint, 19);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    headless::Advance(200);
    Then([&] {
        EXPECT_EQ(StampNow(), 1);
        EXPECT_TRUE(SameScreen(Capture(GetParam()), before));
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Depths, OtherDepth, ::testing::Values(24, 8));

// "+" and "-" along 13, 19, 25, 32; a size off the ladder stays and paints nothing.
struct LadderCase {
    int start;
    const char* keys;
    int end;
};

void PrintTo(const LadderCase& c, std::ostream* out) { *out << c.start << " \"" << c.keys << "\""; }

class Ladder : public NozzleStamp, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(Ladder, KeysStepOneRungAndTheNextStampHasTheNewSize)
{
    const LadderCase& c = GetParam();
    Start(32, paint, c.start);
    for (const char* key = c.keys; *key; ++key)
        headless::Type(*key);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    Then([&] {
        EXPECT_EQ(appState.nozzleSize, c.end);
        Screen expected = before;
        if (RungOf(c.end))
            Stamp(expected, c.end, CornerAt(c.end, pointer), paint);
        EXPECT_TRUE(SameScreen(Capture(32), expected));
        EXPECT_EQ(StampNow(), RungOf(c.end) ? 1 : 0);
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Keys, Ladder,
                         ::testing::Values(LadderCase{19, "", 19}, LadderCase{19, "+", 25}, LadderCase{19, "++", 32},
                                           LadderCase{19, "+++", 32}, LadderCase{19, "-", 13},
                                           LadderCase{19, "--", 13}, LadderCase{32, "-", 25},
                                           LadderCase{32, "---", 13}, LadderCase{13, "+", 19},
                                           LadderCase{25, "-+", 25}, LadderCase{0, "+", 0}, LadderCase{0, "-", 0},
                                           LadderCase{20, "+", 20}, LadderCase{20, "-", 20}));

// The worked tint examples, through one pixel of the 13 mask: column 3 of its middle row,
// grey 131, which the display stores as 83 83 83 at 32 bits and as the word 0x8410 at 16.
// Over black the screen takes the stamp pixel as it is, its alpha in the fourth byte at 32.
struct TintCase {
    int bitsPerPixel;
    std::vector<std::uint8_t> maskPixel;
    COLORREF color;
    std::vector<std::uint8_t> background;
    std::vector<std::uint8_t> result;
    bool fiveFiveFive = false;
};

void PrintTo(const TintCase& c, std::ostream* out)
{
    *out << c.bitsPerPixel << " bits, color 0x" << std::hex << c.color << " over " << int{c.background[0]};
}

class Tint : public NozzleStamp, public ::testing::WithParamInterface<TintCase> {};

TEST_P(Tint, MatchesTheWorkedExample)
{
    const TintCase& c = GetParam();
    Start({.bitsPerPixel = c.bitsPerPixel, .fiveFiveFive = c.fiveFiveFive}, c.color, 13);
    FillPixels(c.background);
    headless::MoveTo(pointer.x, pointer.y);
    headless::Press(1);
    Then([&] {
        HBITMAP mask = LoadBitmapA(appState.instance, MAKEINTRESOURCEA(IDB_NOZZLE_13));
        std::vector<std::uint8_t> bits(13 * 13 * 4);
        ASSERT_NE(GetBitmapBits(mask, static_cast<LONG>(bits.size()), bits.data()), 0);
        DeleteObject(mask);
        const auto maskAt = bits.begin() + (6 * 13 + 3) * c.bitsPerPixel / 8;
        EXPECT_TRUE(std::equal(c.maskPixel.begin(), c.maskPixel.end(), maskAt));

        Screen after = Capture(c.bitsPerPixel);
        const std::uint8_t* pixel = after.Pixel(97, 50);
        EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + c.result.size()), c.result);
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Tint,
    ::testing::Values(
        // Red 200: blue 0, green 0, red 131 * 200 / 255 = 102, alpha 131.
        TintCase{32, {0x83, 0x83, 0x83}, RGB(200, 0, 0), {0, 0, 0, 0}, {0x00, 0x00, 0x66, 0x83}},
        // White: red 16 -> 131, green 32 -> 129, blue 16 -> 131, alpha 131, back to 0x8410.
        TintCase{16, {0x10, 0x84}, RGB(255, 255, 255), {0x00, 0x00}, {0x10, 0x84}},
        // Over 0x8410 (132, 130, 132): 131 + 132 * 124 / 255 = 195, 129 + 130 * 124 / 255 = 192.
        TintCase{16, {0x10, 0x84}, RGB(255, 255, 255), {0x10, 0x84}, {0x18, 0xC6}},
        // 5-5-5: the grey is the word 0x4210 and widens to 131 in each channel, green too.
        TintCase{16, {0x10, 0x42}, RGB(255, 255, 255), {0x00, 0x00}, {0x10, 0x42}, true},
        // Over 0x4210 (132 each): 131 + 132 * 124 / 255 = 195, whose 5 bits make 0x6318.
        TintCase{16, {0x10, 0x42}, RGB(255, 255, 255), {0x10, 0x42}, {0x18, 0x63}, true}));

// Each failed step: nothing painted, everything released. The stamp's result where it
// reaches SprayStamp at all.
struct FailureCase {
    const char* call;
    std::optional<std::int32_t> result;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.call; }

class StampFailure : public NozzleStamp, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StampFailure, PaintsNothingAndReleasesEverything)
{
    const FailureCase& c = GetParam();
    Start(32, paint, 19);
    headless::ObjectCounts baseline{};
    headless::MoveTo(pointer.x, pointer.y);
    Then([&] {
        baseline = LiveCounts();
        headless::FailCalls({{c.call, 0}});
    });
    headless::Press(1);
    headless::Advance(300);
    Then([&] {
        headless::FailCalls({});
        EXPECT_TRUE(SameScreen(Capture(32), before));
        EXPECT_EQ(LiveCounts(), baseline);
        if (!c.result)
            return;
        HDC screen = GetDC(nullptr);
        headless::FailCalls({{c.call, 0}});
        EXPECT_EQ(SprayStamp(screen), *c.result);
        headless::FailCalls({});
        ReleaseDC(nullptr, screen);
        EXPECT_TRUE(SameScreen(Capture(32), before));
        EXPECT_EQ(LiveCounts(), baseline);
    });
    harness::RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Steps, StampFailure,
                         ::testing::Values(FailureCase{"CreateCompatibleDC", 0}, FailureCase{"CreateDIBSection", 0},
                                           FailureCase{"FindResourceA", 0}, FailureCase{"LoadBitmapA", 0},
                                           FailureCase{"GetBitmapBits", -1}, FailureCase{"AlphaBlend", 0},
                                           FailureCase{"GetCursorPos", 0}, FailureCase{"GetDC", std::nullopt},
                                           // The screen refuses the read (it has just shrunk):
                                           // nothing stale is blended and written back.
                                           FailureCase{"ReadScreen", 0}));

} // namespace
