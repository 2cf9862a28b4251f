// What the user sees on each system the program meets. Where the system shows what is drawn on
// the screen, the program draws there; where it composes each window from a surface of the
// window's own, a window that never paints would show black, so the program draws on a copy of
// the desktop that its window shows. Either way the desktop stays visible, the paint lands on
// it as it would on the screen, and the dialog and repaints keep it.
#include "program_harness.h"
#include "stamp_model.h"

#include "display/screen_surface.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using harness::ProgramTest;
using harness::RunProgram;
using platform::ObjectKind;
using stamp_model::Point;

namespace {

constexpr COLORREF paint = RGB(250, 120, 30);

struct SystemCase {
    const char* name;
    headless::Machine machine;
    bool composes;
    int dwmapiLoads;        // how often the start-up loads dwmapi
    int versionQueries = 1; // and asks for the version: Wine is known before
};

void PrintTo(const SystemCase& c, std::ostream* out) { *out << c.name; }

constexpr headless::Machine Vista(bool composition)
{
    headless::Machine machine = headless::Windows7(composition);
    machine.windowsMinor = 0;
    return machine;
}

constexpr headless::Machine Windows8()
{
    headless::Machine machine = headless::Windows10();
    machine.windowsMajor = 6, machine.windowsMinor = 2;
    return machine;
}

const SystemCase systems[] = {
    {"LiveDesktop", {}, false, 1},
    {"WindowsXp", headless::WindowsXp(), false, 0},
    {"VistaWithoutComposition", Vista(false), false, 1},
    {"VistaWithComposition", Vista(true), true, 1},
    {"Windows7WithComposition", headless::Windows7(true), true, 1},
    {"Windows7WithoutComposition", headless::Windows7(false), false, 1},
    {"Windows7WithoutDwmapi", headless::Windows7WithoutDwmapi(), false, 1},
    {"Windows8", Windows8(), true, 0},
    {"Windows10", headless::Windows10(), true, 0},
    // Wine shows a window that never paints as black whatever version it reports.
    {"WineAsWindowsXp", headless::Wine(headless::WindowsXp()), true, 0, 0},
    {"WineAsWindows7", headless::Wine(headless::Windows7(false)), true, 0, 0},
    {"WineAsWindows10", headless::Wine(headless::Windows10()), true, 0, 0},
};

std::string NameOf(const ::testing::TestParamInfo<SystemCase>& info) { return info.param.name; }

// "settings.dat" with a ring of two slots whose first, current, holds the paint; nozzle 19.
void WriteSettings()
{
    std::vector<std::uint8_t> bytes{2, 0, 0, 0, 19, 0, GetRValue(paint), GetGValue(paint), GetBValue(paint)};
    bytes.resize(3 * 2 + 54, 0);
    harness::WriteBytes("settings.dat", bytes);
}

// A desktop whose every byte differs from its neighbours.
void PaintDesktop(const headless::Machine& machine)
{
    for (int y = 0; y < machine.height; ++y)
        for (int i = 0; i < headless::ScreenStride(); ++i)
            headless::ScreenRow(y)[i] = static_cast<std::uint8_t>((i * 29 + y * 71) % 251);
}

// What the screen shows, rows top to bottom.
std::vector<std::uint8_t> Shown() { return headless::ScreenBytes(); }

// Where two screens first differ.
::testing::AssertionResult Same(const std::vector<std::uint8_t>& shown, const std::vector<std::uint8_t>& expected)
{
    const auto difference = std::mismatch(shown.begin(), shown.end(), expected.begin(), expected.end());
    if (difference.first == shown.end())
        return ::testing::AssertionSuccess();
    const auto at = difference.first - shown.begin();
    return ::testing::AssertionFailure() << "byte " << at % headless::ScreenStride() << " of row "
                                         << at / headless::ScreenStride() << ": " << int{*difference.first}
                                         << " instead of " << int{*difference.second};
}

// A stroke: a press, two movements and a tick, each stamp over the ones before.
constexpr std::array<Point, 4> strokeStamps{{{100, 80}, {106, 84}, {111, 80}, {111, 80}}};

void Stroke()
{
    headless::MoveTo(100, 80);
    headless::Press(1);
    headless::Advance(0);
    headless::MoveTo(106, 84);
    headless::Advance(0);
    headless::MoveTo(111, 80);
    // The tick at 100 ms, handled before the release that comes at the same moment.
    headless::Advance(100);
    headless::Advance(0);
    headless::Release(1);
    headless::Advance(0);
}

// What the stamps of the default nozzle show over the desktop, computed by the blend rule
// apart from the program: where the system shows what is drawn on the screen, each stamp over
// what the last one left in the screen's format; where it composes, each over the 32-bit copy
// of the desktop, which the window shows in the screen's format.
std::vector<std::uint8_t> Painted(const headless::Machine& machine, const std::vector<std::uint8_t>& desktop,
                                  bool composes, const std::vector<Point>& stamps)
{
    const stamp_model::Screen screen{machine.width, machine.height, machine.bitsPerPixel, headless::ScreenStride(), desktop};
    if (!composes) {
        stamp_model::Screen painted = screen;
        for (const Point& at : stamps)
            stamp_model::Stamp(painted, 19, stamp_model::CornerAt(19, at), paint);
        return painted.bytes;
    }
    stamp_model::Screen copy = stamp_model::CopyOf(screen);
    for (const Point& at : stamps)
        stamp_model::StampOnCopy(copy, machine.bitsPerPixel, 19, stamp_model::CornerAt(19, at), paint);
    return stamp_model::ShownFrom(copy, screen).bytes;
}

class OnEachSystem : public ProgramTest, public ::testing::WithParamInterface<SystemCase> {
protected:
    void Start(headless::Machine machine)
    {
        UseMachine(machine);
        WriteSettings();
        PaintDesktop(machine);
        desktop = Shown();
    }

    std::vector<std::uint8_t> desktop;
};

TEST_P(OnEachSystem, TheChoiceIsMadeOnceAndDwmapiIsLoadedOnlyWhereTheVersionLeavesItToIt)
{
    Start(GetParam().machine);
    headless::Call([] {
        EXPECT_EQ(appState.surfaceDC != nullptr, GetParam().composes);
        EXPECT_EQ(platform::TimesAsked("LoadLibraryA"), GetParam().dwmapiLoads);
        EXPECT_EQ(platform::TimesAsked("GetVersionExA"), GetParam().versionQueries);
        EXPECT_EQ(headless::Live(ObjectKind::Module), 0) << "dwmapi is let go at once";
    });
    Stroke();
    headless::Call([] { EXPECT_EQ(platform::TimesAsked("GetVersionExA"), GetParam().versionQueries); });
    RunProgram();
    UseMachine(GetParam().machine);
    EXPECT_EQ(SystemComposes(), GetParam().composes);
}

// A whole stroke at 32 and 16 bits against the model of the blend rule.
TEST_P(OnEachSystem, TheWindowShowsTheDesktopAndThePaintLandsOnItAsOnTheScreen)
{
    for (const int bitsPerPixel : {32, 16}) {
        SCOPED_TRACE(testing::Message() << bitsPerPixel << " bits");
        headless::Machine machine = GetParam().machine;
        machine.bitsPerPixel = bitsPerPixel;
        Start(machine);
        const std::vector<std::uint8_t> painted =
            Painted(machine, desktop, GetParam().composes, {strokeStamps.begin(), strokeStamps.end()});
        headless::Call([&] {
            ASSERT_TRUE(headless::MainWindowShown());
            EXPECT_TRUE(Same(Shown(), desktop)) << "the desktop as it was";
        });
        Stroke();
        headless::Call([&] { EXPECT_TRUE(Same(Shown(), painted)) << "the paint by the blend rule"; });
        RunProgram();
    }
}

// The snapshot gives back what the dialog covered: the paint as the blend rule makes it.
TEST_P(OnEachSystem, TheDialogsCancelAndItsMovesLeaveEveryPaintedPixel)
{
    Start(GetParam().machine);
    // The press and the ticks at 100 and 200 ms, all at one spot.
    const std::vector<std::uint8_t> painted =
        Painted(GetParam().machine, desktop, GetParam().composes, {{320, 240}, {320, 240}, {320, 240}});
    headless::MoveTo(320, 240);
    headless::Press(1);
    headless::Advance(250);
    headless::Release(1);
    headless::Call([&] {
        EXPECT_TRUE(Same(Shown(), painted)) << "the stroke by the blend rule";
        EXPECT_EQ(headless::ScreenPixel(320, 240), paint) << "the stroke shows";
    });
    headless::Press(3);
    headless::DialogMoveTo(0, 0);
    headless::Call([&] {
        // Where the dialog stood at first, and all around it, the paint shows again.
        const std::vector<std::uint8_t> shown = Shown();
        const int stride = headless::ScreenStride();
        for (int y = 320; y < appState.screenHeight; ++y)
            EXPECT_TRUE(std::equal(shown.begin() + y * stride, shown.begin() + (y + 1) * stride, painted.begin() + y * stride))
                << "row " << y;
    });
    headless::DialogCancel();
    headless::Call([&] { EXPECT_TRUE(Same(Shown(), painted)); });
    RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Systems, OnEachSystem, ::testing::ValuesIn(systems), NameOf);

class ComposingSystem : public ProgramTest {
protected:
    void Start()
    {
        UseMachine(headless::Windows10());
        WriteSettings();
        PaintDesktop({});
        desktop = Shown();
    }
    std::vector<std::uint8_t> desktop;
};

// The fault mended: drawn straight on the screen, the paint lies beneath a black window.
TEST_F(ComposingSystem, WithoutTheCopyTheWindowWouldShowBlack)
{
    Start();
    headless::FailCalls({{"CreateDIBSection", 1}});
    headless::Call([&] {
        EXPECT_EQ(appState.surfaceDC, nullptr);
        EXPECT_EQ(headless::ScreenPixel(100, 80), RGB(0, 0, 0));
        EXPECT_EQ(headless::Live(ObjectKind::Bitmap), 0) << "what the failed copy made is gone";
        EXPECT_EQ(headless::Live(ObjectKind::DeviceContext), 0);
    });
    RunProgram();
}

// The system may lose the window's surface (a display change makes it anew) and ask for a
// repaint: the window shows the copy again, paint and all.
TEST_F(ComposingSystem, ARepaintShowsTheDesktopAndThePaintAgain)
{
    Start();
    std::vector<std::uint8_t> painted;
    headless::MoveTo(200, 100);
    headless::Press(1);
    headless::Release(1);
    headless::Call([&] { painted = Shown(); });
    headless::Expose({150, 50, 260, 140});
    headless::Call([&] { EXPECT_TRUE(Same(Shown(), painted)); });
    headless::Expose({0, 0, 640, 480});
    headless::Call([&] { EXPECT_TRUE(Same(Shown(), painted)); });
    // While the dialog is open the repaint comes from the snapshot, by way of the copy.
    headless::Press(3);
    headless::DialogMoveTo(300, 200);
    headless::Expose({150, 50, 260, 140});
    headless::Call([&] {
        ASSERT_TRUE(headless::Dialog().open);
        EXPECT_EQ(appState.snapshotActive, 1);
        const std::vector<std::uint8_t> shown = Shown();
        const int stride = headless::ScreenStride();
        for (int y = 50; y < 140; ++y)
            EXPECT_TRUE(std::equal(shown.begin() + y * stride + 150 * 4, shown.begin() + y * stride + 260 * 4,
                                   painted.begin() + y * stride + 150 * 4))
                << "row " << y;
    });
    headless::DialogCancel();
    RunProgram();
}

// The copy is one context and one bitmap for the whole run; a stroke and a dialog add none.
TEST_F(ComposingSystem, TheCopyIsHeldOnceAndNothingElseStays)
{
    headless::ObjectCounts direct{};
    UseMachine(headless::Windows7(false));
    headless::Call([&] { direct = headless::LiveCounts(); });
    RunProgram();

    Start();
    auto expected = direct;
    ++expected[static_cast<std::size_t>(ObjectKind::DeviceContext)];
    ++expected[static_cast<std::size_t>(ObjectKind::Bitmap)];
    headless::Call([&] { EXPECT_EQ(headless::LiveCounts(), expected); });
    Stroke();
    headless::Press(3);
    headless::DialogCancel();
    headless::Call([&] { EXPECT_EQ(headless::LiveCounts(), expected); });
    RunProgram();
}

} // namespace
