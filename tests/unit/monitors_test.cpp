// Every monitor: what the layer tells of them and of the screen coordinates they lie in, in
// which the primary monitor's top left corner is 0,0; and the program over all of them,
// whichever is primary, on each kind of system: the window over the virtual screen, the
// desktop shown, the paint under the pointer on every monitor, the dialog centred on the
// pointer's monitor and the snapshot restoring what it covered.
#include "program_harness.h"

#include "app/main_window.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using harness::ProgramTest;
using harness::RunProgram;

namespace {

// Monitors in the machine's own coordinates, the primary first, and what the system's screen
// coordinates make of them.
struct Layout {
    const char* name;
    int width;
    int height;
    std::vector<backend::Rect> monitors;
    RECT virtualScreen;
    // Points on the screen, one on each monitor, where the tests spray and open the dialog.
    std::vector<POINT> points;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const Layout layouts[] = {
    {"OneMonitor", 2048, 768, {}, {0, 0, 2048, 768}, {{300, 300}, {1500, 300}}},
    {"LeftPrimary", 2048, 768, {{0, 0, 1024, 768}, {1024, 0, 2048, 768}}, {0, 0, 2048, 768}, {{300, 300}, {1500, 300}}},
    {"RightPrimary", 2048, 768, {{1024, 0, 2048, 768}, {0, 0, 1024, 768}}, {-1024, 0, 1024, 768},
     {{1500, 300}, {300, 300}}},
    // The primary below a smaller one that starts further right.
    {"LowerPrimary", 1280, 1500, {{0, 700, 1280, 1500}, {200, 0, 1000, 600}}, {0, -700, 1280, 800},
     {{640, 1100}, {600, 300}}},
};

std::string NameOf(const ::testing::TestParamInfo<Layout>& info) { return info.param.name; }

headless::Machine MachineOf(const Layout& layout, headless::Machine machine = {})
{
    machine.width = layout.width;
    machine.height = layout.height;
    machine.monitors = layout.monitors;
    return machine;
}

// The monitors as the machine holds them, one over the screen where it names none.
std::vector<backend::Rect> MonitorsOf(const Layout& layout)
{
    return layout.monitors.empty() ? std::vector<backend::Rect>{{0, 0, layout.width, layout.height}} : layout.monitors;
}

POINT Origin(const Layout& layout) { return {layout.virtualScreen.left, layout.virtualScreen.top}; }

RECT OnScreen(const Layout& layout, const backend::Rect& area)
{
    const POINT origin = Origin(layout);
    return {area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
}

auto Tuple(const RECT& r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); }
auto Tuple(const backend::Rect& r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); }

class Monitors : public ProgramTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(Monitors, TheMetricsGiveTheVirtualScreenAndThePrimaryMonitor)
{
    const Layout& layout = GetParam();
    UseMachine(MachineOf(layout));
    const std::vector<backend::Rect> monitors = MonitorsOf(layout);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), layout.virtualScreen.left);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), layout.virtualScreen.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), layout.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), layout.height);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), monitors.front().right - monitors.front().left);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), monitors.front().bottom - monitors.front().top);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), static_cast<int>(monitors.size()));
}

TEST_P(Monitors, EachMonitorIsFoundAtItsPointsWithItsAreaAndOnlyThePrimaryAtZero)
{
    const Layout& layout = GetParam();
    UseMachine(MachineOf(layout));
    const std::vector<backend::Rect> monitors = MonitorsOf(layout);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "monitor " << i);
        const RECT area = OnScreen(layout, monitors[i]);
        for (const POINT corner : {POINT{area.left, area.top}, POINT{area.right - 1, area.bottom - 1}}) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(corner, MONITOR_DEFAULTTONULL), &info));
            EXPECT_EQ(Tuple(info.rcMonitor), Tuple(area));
            EXPECT_EQ(Tuple(info.rcWork), Tuple(area));
            EXPECT_EQ(info.dwFlags, i == 0 ? MONITORINFOF_PRIMARY : 0u);
        }
        if (i == 0) {
            EXPECT_EQ(std::make_tuple(area.left, area.top), std::make_tuple(0, 0));
        }
    }
}

// Past every monitor: none, the primary, or the nearest, as asked.
TEST_P(Monitors, APointOffEveryMonitorGivesWhatTheFlagAsks)
{
    const Layout& layout = GetParam();
    UseMachine(MachineOf(layout));
    const std::vector<backend::Rect> monitors = MonitorsOf(layout);
    const RECT last = OnScreen(layout, monitors.back());
    const POINT beyond{last.right + 500, last.bottom + 500};
    EXPECT_EQ(MonitorFromPoint(beyond, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint(beyond, MONITOR_DEFAULTTOPRIMARY), MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL));
    const auto nearest = std::min_element(monitors.begin(), monitors.end(), [&](const auto& a, const auto& b) {
        const RECT ra = OnScreen(layout, a), rb = OnScreen(layout, b);
        return std::max(beyond.x - ra.right, beyond.y - ra.bottom) < std::max(beyond.x - rb.right, beyond.y - rb.bottom);
    });
    const RECT nearestArea = OnScreen(layout, *nearest);
    EXPECT_EQ(MonitorFromPoint(beyond, MONITOR_DEFAULTTONEAREST),
              MonitorFromPoint({nearestArea.left, nearestArea.top}, MONITOR_DEFAULTTONULL));
    MONITORINFO info{};
    info.cbSize = sizeof info + 1;
    SetLastError(0);
    EXPECT_FALSE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The pointer in screen coordinates; a mouse message in the window's own, which start at the
// virtual screen's corner; the message's point in screen coordinates again.
LRESULT CALLBACK DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_P(Monitors, ThePointerAndTheMouseMessagesMeetTheScreenCoordinates)
{
    const Layout& layout = GetParam();
    UseMachine(MachineOf(layout));
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefaultProcedure;
    windowClass.lpszClassName = "MonitorsTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    const RECT& screen = layout.virtualScreen;
    HWND window = CreateWindowExA(0, "MonitorsTest", "", WS_POPUP, screen.left, screen.top, layout.width,
                                  layout.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    RECT area{};
    ASSERT_TRUE(GetWindowRect(window, &area));
    EXPECT_EQ(Tuple(area), Tuple(screen));
    for (const POINT at : layout.points) {
        SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y);
        headless::MoveTo(at.x, at.y);
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) && message.message != WM_MOUSEMOVE)
            DispatchMessageA(&message);
        ASSERT_EQ(message.message, WM_MOUSEMOVE);
        POINT pointer{};
        ASSERT_TRUE(GetCursorPos(&pointer));
        const POINT origin = Origin(layout);
        EXPECT_EQ(std::make_tuple(pointer.x, pointer.y), std::make_tuple(at.x + origin.x, at.y + origin.y));
        EXPECT_EQ(std::make_tuple(message.pt.x, message.pt.y), std::make_tuple(pointer.x, pointer.y));
        EXPECT_EQ(std::make_tuple(static_cast<SHORT>(LOWORD(message.lParam)), static_cast<SHORT>(HIWORD(message.lParam))),
                  std::make_tuple(static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Monitors, ::testing::ValuesIn(layouts), NameOf);

// --- The program over every monitor ---------------------------------------------------

struct System {
    const char* name;
    headless::Machine machine;
};

const System systems[] = {
    {"Windows7WithoutComposition", headless::Windows7(false)},
    {"Windows10", headless::Windows10()},
    {"WineAsWindowsXp", headless::Wine(headless::WindowsXp())},
};

void PrintTo(const System& system, std::ostream* out) { *out << system.name; }

using ProgramCase = std::tuple<Layout, System>;

std::string CaseName(const ::testing::TestParamInfo<ProgramCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "On" + std::get<1>(info.param).name;
}

// A desktop whose every byte differs from its neighbours.
void PaintDesktop(int height)
{
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < headless::ScreenStride(); ++i)
            headless::ScreenRow(y)[i] = static_cast<std::uint8_t>((i * 29 + y * 71) % 251);
}

// A stroke at each point: a press, a move and a tick.
void Strokes(const Layout& layout)
{
    for (const POINT at : layout.points) {
        headless::MoveTo(at.x, at.y);
        headless::Press(1);
        headless::Advance(0);
        headless::MoveTo(at.x + 7, at.y + 3);
        headless::Advance(100);
        headless::Release(1);
        headless::Advance(0);
    }
}

class OverEveryMonitor : public ProgramTest, public ::testing::WithParamInterface<ProgramCase> {
protected:
    const Layout& layout() const { return std::get<0>(GetParam()); }

    void Start(const headless::Machine& machine)
    {
        UseMachine(machine);
        PaintDesktop(machine.height);
        desktop = headless::ScreenBytes();
    }

    std::vector<std::uint8_t> desktop;
};

// The same strokes on one monitor of the whole screen's size, drawn straight on the screen.
std::vector<std::uint8_t> StrokesOnOneMonitor(const Layout& layout)
{
    Layout one = layout;
    one.monitors.clear();
    headless::Reset(MachineOf(one, headless::Windows7(false)));
    PaintDesktop(layout.height);
    std::vector<std::uint8_t> shown;
    Strokes(layout);
    headless::Call([&] { shown = headless::ScreenBytes(); });
    RunProgram();
    return shown;
}

TEST_P(OverEveryMonitor, TheWindowCoversTheVirtualScreenShowsTheDesktopAndThePaintLandsUnderThePointer)
{
    const std::vector<std::uint8_t> expected = StrokesOnOneMonitor(layout());
    Start(MachineOf(layout(), std::get<1>(GetParam()).machine));
    headless::Call([&] {
        const RECT area = platform::WindowArea(FindWindowA(windowClassName, nullptr));
        EXPECT_EQ(Tuple(area), Tuple(layout().virtualScreen));
        EXPECT_EQ(std::make_tuple(appState.screenLeft, appState.screenTop, appState.screenWidth, appState.screenHeight),
                  std::make_tuple(layout().virtualScreen.left, layout().virtualScreen.top, layout().width, layout().height));
        EXPECT_TRUE(headless::ScreenBytes() == desktop) << "the desktop as it was";
    });
    Strokes(layout());
    headless::Call([&] { EXPECT_TRUE(headless::ScreenBytes() == expected) << "the paint as on one monitor"; });
    RunProgram();
}

TEST_P(OverEveryMonitor, TheDialogOpensCentredOnThePointersMonitorAndItsCancelRestoresThePaint)
{
    Start(MachineOf(layout(), std::get<1>(GetParam()).machine));
    Strokes(layout());
    const std::vector<backend::Rect> monitors = MonitorsOf(layout());
    // The script's checks run later, in the program's run: what they keep lives as long.
    std::vector<std::vector<std::uint8_t>> screens(layout().points.size());
    for (std::size_t i = 0; i < layout().points.size(); ++i) {
        const POINT at = layout().points[i];
        const backend::Rect monitor = *std::find_if(monitors.begin(), monitors.end(), [at](const backend::Rect& m) {
            return at.x >= m.left && at.x < m.right && at.y >= m.top && at.y < m.bottom;
        });
        std::vector<std::uint8_t>& before = screens[i];
        headless::MoveTo(at.x, at.y);
        headless::Call([&before] { before = headless::ScreenBytes(); });
        headless::Press(3);
        headless::Release(3);
        headless::Call([at, monitor] {
            SCOPED_TRACE(testing::Message() << "opened at " << at.x << "," << at.y);
            const headless::DialogState& dialog = headless::Dialog();
            ASSERT_TRUE(dialog.open);
            EXPECT_TRUE(dialog.placed);
            const int left = monitor.left + (monitor.right - monitor.left - headless::dialogFullWidth) / 2;
            const int top = monitor.top + (monitor.bottom - monitor.top - headless::dialogHeight) / 2;
            EXPECT_EQ(Tuple(dialog.area),
                      std::make_tuple(left, top, left + headless::dialogFullWidth, top + headless::dialogHeight));
        });
        headless::DialogCancel();
        headless::Call([&before] { EXPECT_TRUE(headless::ScreenBytes() == before) << "what the dialog covered, restored"; });
    }
    RunProgram();
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndSystems, OverEveryMonitor,
                         ::testing::Combine(::testing::ValuesIn(layouts), ::testing::ValuesIn(systems)), CaseName);

} // namespace
