// Start-up, the message loop and the rows of the window procedure that the shell owns.
#include "program_harness.h"
#include "settings_bytes.h"

#include "app/main_window.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>
using harness::ProgramTest;
using headless::escape;
using settings_bytes::settingsFile;

namespace {


// How a run ended. `returned` tells a quit message, after which WinMain comes back, from the
// exit row, which ends the process inside the window procedure.
struct Ending {
    bool ended = false;
    int exitCode = -1;
    bool returned = false;
};

Ending RunWinMain()
{
    harness::ResetProgram();
    bool returned = false;
    const headless::Outcome outcome = headless::Run([&returned] {
        const int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
        returned = true;
        return code;
    });
    return {outcome.ended, outcome.exitCode, returned};
}

// A file that loads and that a save rewrites three bytes shorter, so a save always shows.
std::vector<std::uint8_t> LongerFile() { return settings_bytes::WithTrailingBytes(settings_bytes::FirstStartFile()); }

bool Asked(const char* call)
{
    const std::vector<std::string>& asked = platform::CallsAsked();
    return std::find(asked.begin(), asked.end(), call) != asked.end();
}

HWND Window() { return platform::MainWindow(); }

// Rows print as their names in test listings.
template <typename Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class Startup : public ProgramTest {};

TEST_F(Startup, RunsItsStepsInOrderAndEntersTheLoopWithTheWindowOverTheDisplay)
{
    UseMachine({.width = 800, .height = 600});
    bool reached = false;
    headless::Call([&reached] {
        reached = true;
        // The first time each call was asked, in order: keyboard, class, display, window, and
        // the settings from inside the window's creation.
        constexpr std::array steps{"SystemParametersInfoA", "RegisterClassA", "GetDC",
                                   "ReleaseDC",             "CreateWindowExA", "CreateFileA"};
        const std::vector<std::string>& asked = platform::CallsAsked();
        auto position = asked.begin();
        for (const char* step : steps) {
            position = std::find(position, asked.end(), step);
            EXPECT_NE(position, asked.end()) << step << " was not asked in its place";
        }
        EXPECT_EQ(appState.instance, GetModuleHandleA(nullptr));
        EXPECT_EQ(appState.screenWidth, 800);
        EXPECT_EQ(appState.screenHeight, 600);
        EXPECT_EQ(appState.holdThreshold, 16);
        ASSERT_NE(Window(), nullptr);
        const RECT area = platform::WindowArea(Window());
        EXPECT_EQ(std::make_tuple(area.left, area.top, area.right, area.bottom), std::make_tuple(0, 0, 800, 600));
        EXPECT_EQ(headless::MainWindowTitle(), "Zorbatik");
        EXPECT_TRUE(headless::MainWindowShown());
        // The creation row: defaults applied, saving off, slot 0 selected with its cursor.
        EXPECT_EQ(appState.slotCount, 11);
        EXPECT_EQ(appState.saveOnExit, 0);
        EXPECT_EQ(appState.currentSlot, 0);
        EXPECT_EQ(headless::Cursor().installs, 1);
    });
    const Ending ending = RunWinMain();
    EXPECT_TRUE(reached);
    EXPECT_FALSE(ending.ended);
}

// Each failed start-up step posts its quit code and start-up carries on to the loop, where
// the quit comes before the keys typed meanwhile: "s" and Escape neither save nor close.
struct StartupFailure {
    const char* call;
    int quitCode;
    bool windowMade; // and with it the creation row: settings and first cursor
    int screenWidth;
    int screenHeight;
};

constexpr StartupFailure startupFailures[] = {
    {"SystemParametersInfoA", 0, true, 800, 600},
    {"RegisterClassA", 1, false, 800, 600}, // no class, so no window either
    {"GetDC", 1, true, 800, 600},            // a null DC fails to release; the metrics measure the display
    {"ReleaseDC", 1, true, 800, 600},
    {"CreateWindowExA", 1, false, 800, 600},
};

void PrintTo(const StartupFailure& row, std::ostream* out) { *out << row.call; }

class StartupFailureTest : public ProgramTest, public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, PostsItsQuitCodeAndStartUpCarriesOnToTheLoop)
{
    const StartupFailure& failure = GetParam();
    UseMachine({.width = 800, .height = 600});
    headless::FailCalls({{failure.call, 1}});
    headless::Type('s');
    headless::Type(escape);
    const Ending ending = RunWinMain();
    EXPECT_TRUE(ending.ended);
    EXPECT_TRUE(ending.returned);
    EXPECT_EQ(ending.exitCode, failure.quitCode);
    // What start-up did before the loop took the quit message.
    EXPECT_EQ(headless::MainWindowTitle(), failure.windowMade ? "Zorbatik" : "");
    EXPECT_EQ(headless::MainWindowShown(), failure.windowMade);
    EXPECT_EQ(appState.screenWidth, failure.screenWidth);
    EXPECT_EQ(appState.screenHeight, failure.screenHeight);
    EXPECT_EQ(appState.slotCount, failure.windowMade ? 11 : 0);
    EXPECT_EQ(headless::Cursor().installs, failure.windowMade ? 1 : 0);
    EXPECT_FALSE(std::filesystem::exists(settingsFile));
}

INSTANTIATE_TEST_SUITE_P(EachStep, StartupFailureTest, ::testing::ValuesIn(startupFailures),
                         [](const auto& info) { return std::string(info.param.call); });

// 500 divided by the platform's repeat speed; the slowest speed and a failed query take 500.
struct RepeatSpeed {
    const char* name;
    int speed; // -1: the query fails
    std::int32_t holdThreshold;
};

constexpr RepeatSpeed repeatSpeeds[] = {
    {"Fastest", 31, 16}, {"Middle", 15, 33}, {"One", 1, 500}, {"Slowest", 0, 500}, {"QueryFails", -1, 500},
};

class RepeatSpeedTest : public ProgramTest, public ::testing::WithParamInterface<RepeatSpeed> {};

TEST_P(RepeatSpeedTest, GivesTheHoldThreshold)
{
    const RepeatSpeed& row = GetParam();
    UseMachine({.keyboardSpeed = row.speed});
    const Ending ending = RunWinMain();
    EXPECT_EQ(appState.holdThreshold, row.holdThreshold);
    // Only the failed query ends the program, with its quit code 0.
    const bool queryFails = row.speed < 0;
    EXPECT_EQ(ending.ended, queryFails);
    EXPECT_EQ(ending.returned, queryFails);
    EXPECT_EQ(ending.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, RepeatSpeedTest, ::testing::ValuesIn(repeatSpeeds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, SecondCopyExitsWithFourAndTouchesNothing)
{
    UseMachine({.otherInstanceRunning = true});
    const std::vector<std::uint8_t> before = LongerFile();
    harness::WriteBytes(settingsFile, before);
    headless::Type('s');
    headless::Type(escape);
    const Ending ending = RunWinMain();
    EXPECT_TRUE(ending.ended);
    EXPECT_FALSE(ending.returned);
    EXPECT_EQ(ending.exitCode, 4);
    EXPECT_EQ(headless::MainWindowTitle(), "");
    EXPECT_FALSE(headless::MainWindowShown());
    EXPECT_EQ(headless::Cursor().installs, 0);
    // Nothing after the check ran: not the keyboard query, not the settings.
    for (const char* call : {"SystemParametersInfoA", "RegisterClassA", "CreateWindowExA", "CreateFileA"})
        EXPECT_FALSE(Asked(call)) << call;
    EXPECT_EQ(appState.slotCount, 0);
    EXPECT_EQ(harness::ReadBytes(settingsFile), before);
}

// The exit row saves when saveOnExit is exactly 1, and only then.
struct ExitSave {
    const char* name;
    bool fileBefore;                 // LongerFile(), which loads and turns saving on
    std::optional<std::int32_t> set; // saveOnExit forced once the loop runs
    bool saves;
};

const ExitSave exitSaves[] = {
    {"FirstStart", false, std::nullopt, false},
    {"LoadedFile", true, std::nullopt, true},
    {"One", false, 1, true},
    {"Two", false, 2, false},
    {"MinusOne", false, -1, false},
    {"LowByteOne", false, 0x101, false},
    {"LoadedFileThenTwo", true, 2, false},
};

class ExitSaveTest : public ProgramTest, public ::testing::WithParamInterface<ExitSave> {};

TEST_P(ExitSaveTest, EscapeEndsWithZeroAndSavesOnlyOnExactlyOne)
{
    const ExitSave& row = GetParam();
    if (row.fileBefore)
        harness::WriteBytes(settingsFile, LongerFile());
    if (row.set)
        headless::Call([value = *row.set] { appState.saveOnExit = value; });
    headless::Type(escape);
    const Ending ending = RunWinMain();
    EXPECT_TRUE(ending.ended);
    EXPECT_FALSE(ending.returned);
    EXPECT_EQ(ending.exitCode, 0);
    if (row.saves)
        EXPECT_EQ(harness::ReadBytes(settingsFile), settings_bytes::FirstStartFile());
    else if (row.fileBefore)
        EXPECT_EQ(harness::ReadBytes(settingsFile), LongerFile());
    else
        EXPECT_FALSE(std::filesystem::exists(settingsFile));
    // Nothing but the file itself, if any: no temporary file is left behind.
    EXPECT_EQ(harness::DirectoryEntries(),
              row.saves || row.fileBefore ? std::vector<std::string>{settingsFile} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(SaveOnExit, ExitSaveTest, ::testing::ValuesIn(exitSaves),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way to the exit row ends the process inside it, with 0, after the save that the
// loaded file turned on.
struct ExitRoute {
    const char* name;
    void (*close)();
};

const ExitRoute exitRoutes[] = {
    {"Escape", [] { headless::Type(escape); }},
    {"CloseSent", [] { headless::Call([] { SendMessageA(Window(), WM_CLOSE, 0, 0); }); }},
    {"ClosePosted", [] { headless::Call([] { PostMessageA(Window(), WM_CLOSE, 0, 0); }); }},
    {"DestroySent", [] { headless::Call([] { SendMessageA(Window(), WM_DESTROY, 0, 0); }); }},
    {"QuitSentToTheWindow", [] { headless::Call([] { SendMessageA(Window(), WM_QUIT, 9, 0); }); }},
    {"WindowDestroyed", [] { headless::Call([] { DestroyWindow(Window()); }); }},
    {"DisplayLost", headless::DisplayLost},
    {"DisplayLostWhileTheDialogIsOpen", [] {
         headless::Press(3);
         headless::Release(3);
         headless::DisplayLost();
     }},
};

class ExitRouteTest : public ProgramTest, public ::testing::WithParamInterface<ExitRoute> {};

TEST_P(ExitRouteTest, EndsTheProcessWithZeroAfterSaving)
{
    harness::WriteBytes(settingsFile, LongerFile());
    GetParam().close();
    const Ending ending = RunWinMain();
    EXPECT_TRUE(ending.ended);
    EXPECT_FALSE(ending.returned);
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(harness::ReadBytes(settingsFile), settings_bytes::FirstStartFile());
}

INSTANTIATE_TEST_SUITE_P(Routes, ExitRouteTest, ::testing::ValuesIn(exitRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

// A quit message ends the loop with its code; the exit row does not run, so nothing is saved.
struct QuitMessage {
    const char* name;
    void (*post)();
    int code;
};

const QuitMessage quitMessages[] = {
    {"QuitZero", [] { PostQuitMessage(0); }, 0},
    {"QuitThree", [] { PostQuitMessage(3); }, 3},
    {"PostedToTheWindow", [] { PostMessageA(Window(), WM_QUIT, 5, 0); }, 5},
    {"PostedToTheThread", [] { PostMessageA(nullptr, WM_QUIT, 6, 0); }, 6},
};

class QuitMessageTest : public ProgramTest, public ::testing::WithParamInterface<QuitMessage> {};

TEST_P(QuitMessageTest, EndsTheLoopWithItsCodeWithoutSaving)
{
    const QuitMessage& row = GetParam();
    harness::WriteBytes(settingsFile, LongerFile());
    std::int32_t saveOnExit = 0;
    headless::Call([&saveOnExit, post = row.post] {
        saveOnExit = appState.saveOnExit;
        post();
    });
    const Ending ending = RunWinMain();
    EXPECT_EQ(saveOnExit, 1);
    EXPECT_TRUE(ending.ended);
    EXPECT_TRUE(ending.returned);
    EXPECT_EQ(ending.exitCode, row.code);
    EXPECT_EQ(harness::ReadBytes(settingsFile), LongerFile());
    EXPECT_EQ(harness::DirectoryEntries(), std::vector<std::string>{settingsFile});
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitMessageTest, ::testing::ValuesIn(quitMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// Alt+F4 goes through default processing to a close command, which each "n" lets through or
// refuses in turn.
struct AltF4 {
    const char* typed;
    bool closes;
};

constexpr AltF4 altF4Cases[] = {{"", false}, {"n", true}, {"nn", false}, {"nnn", true}};

void PrintTo(const AltF4& row, std::ostream* out) { *out << '"' << row.typed << '"'; }

class AltF4Test : public ProgramTest, public ::testing::WithParamInterface<AltF4> {};

TEST_P(AltF4Test, ClosesOnlyWhileSystemCommandsAreLetThrough)
{
    const AltF4& row = GetParam();
    headless::Type('s');
    for (const char* c = row.typed; *c; ++c)
        headless::Type(*c);
    headless::KeyDown(VK_F4, 0, true);
    headless::KeyUp(VK_F4, true);
    std::int32_t swallow = -1;
    // Once the program has closed there is nothing left to look at.
    if (!row.closes)
        headless::Call([&swallow] { swallow = appState.swallowSysCommands; });
    const Ending ending = RunWinMain();
    EXPECT_EQ(ending.ended, row.closes);
    EXPECT_FALSE(ending.returned);
    if (row.closes) {
        EXPECT_EQ(ending.exitCode, 0);
        EXPECT_EQ(harness::ReadBytes(settingsFile), settings_bytes::FirstStartFile());
    } else {
        EXPECT_EQ(swallow, 1);
        EXPECT_FALSE(std::filesystem::exists(settingsFile));
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, AltF4Test, ::testing::ValuesIn(altF4Cases), [](const auto& info) {
    return "After" + std::to_string(std::string(info.param.typed).size()) + "N";
});

// The state that a row which does nothing must leave as it was.
auto Observable()
{
    return std::make_tuple(appState.swallowSysCommands, appState.saveOnExit, appState.mirrorCursor, appState.muted,
                           appState.nozzleSize, appState.currentSlot, appState.currentColor,
                           appState.customSlotFilled, appState.digitRepeatCount, appState.sprayButtonDown,
                           appState.snapshotActive, headless::Cursor().installs);
}

struct IgnoredMessage {
    const char* name;
    UINT message;
    WPARAM wParam;
};

constexpr IgnoredMessage ignoredMessages[] = {
    {"CharN", WM_CHAR, 'N'},
    {"CharS", WM_CHAR, 'S'},
    {"CharH", WM_CHAR, 'H'},
    {"CharL", WM_CHAR, 'L'},
    {"CharM", WM_CHAR, 'M'},
    {"CharA", WM_CHAR, 'a'},
    {"CharDigit", WM_CHAR, '4'},
    {"CharSpace", WM_CHAR, ' '},
    {"CharEquals", WM_CHAR, '='},
    {"CharReturn", WM_CHAR, 0x0D},
    {"CharDelete", WM_CHAR, 0x7F},
    {"CharEAcute", WM_CHAR, 0xE9},
    {"KeyDownF1", WM_KEYDOWN, VK_F1},
    {"KeyDownLeft", WM_KEYDOWN, VK_LEFT},
    {"KeyDownEscape", WM_KEYDOWN, VK_ESCAPE},
    {"KeyDownF4", WM_KEYDOWN, VK_F4},
    {"KeyDownShift", WM_KEYDOWN, VK_SHIFT},
    {"KeyUpDown", WM_KEYUP, VK_DOWN},
    {"KeyUpF10", WM_KEYUP, VK_F10},
    {"SysCommandClose", WM_SYSCOMMAND, SC_CLOSE},
    {"SysCommandKeyMenu", WM_SYSCOMMAND, SC_KEYMENU},
    {"SysCommandMinimize", WM_SYSCOMMAND, SC_MINIMIZE},
    {"SysCommandScreenSave", WM_SYSCOMMAND, SC_SCREENSAVE},
    {"SysCommandMonitorPower", WM_SYSCOMMAND, SC_MONITORPOWER},
};

class IgnoredMessageTest : public ProgramTest, public ::testing::WithParamInterface<IgnoredMessage> {};

TEST_P(IgnoredMessageTest, ReturnsZeroAndChangesNothing)
{
    const IgnoredMessage& row = GetParam();
    bool reached = false;
    headless::Call([&] {
        reached = true;
        const auto before = Observable();
        EXPECT_EQ(MainWindowProc(Window(), row.message, row.wParam, 0), 0);
        EXPECT_EQ(Observable(), before);
    });
    const Ending ending = RunWinMain();
    EXPECT_TRUE(reached);
    EXPECT_FALSE(ending.ended);
    EXPECT_FALSE(std::filesystem::exists(settingsFile));
}

INSTANTIATE_TEST_SUITE_P(Rows, IgnoredMessageTest, ::testing::ValuesIn(ignoredMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// The session's end: the query is answered yes and the program runs on; the end itself saves
// and ends the process as Escape does; an end that was called off changes nothing.
struct EndSession {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool ends;
};

constexpr EndSession endSessions[] = {
    {"QueryEndSession", WM_QUERYENDSESSION, 0, false},
    {"EndSession", WM_ENDSESSION, TRUE, true},
    {"EndSessionCalledOff", WM_ENDSESSION, FALSE, false},
};

class EndSessionTest : public ProgramTest, public ::testing::WithParamInterface<EndSession> {};

TEST_P(EndSessionTest, AnswersYesAndSavesAsEscapeDoesWhenTheSessionEnds)
{
    const EndSession& row = GetParam();
    harness::WriteBytes(settingsFile, LongerFile());
    std::optional<LRESULT> answer;
    if (row.message == WM_QUERYENDSESSION)
        headless::Call([&] { answer = SendMessageA(Window(), row.message, row.wParam, 0); });
    // Delivered through the loop as well, as the system would post it.
    headless::Call([&] { PostMessageA(Window(), row.message, row.wParam, 0); });
    bool runsOn = false;
    headless::Call([&runsOn] { runsOn = true; });
    const Ending ending = RunWinMain();
    if (row.message == WM_QUERYENDSESSION) {
        EXPECT_EQ(answer, TRUE);
    }
    EXPECT_EQ(ending.ended, row.ends);
    EXPECT_EQ(runsOn, !row.ends);
    if (row.ends) {
        EXPECT_FALSE(ending.returned);
        EXPECT_EQ(ending.exitCode, 0);
        // The process ended before the check that would have seen it run on.
        EXPECT_EQ(headless::TakeChecksNotRun(), 1);
    }
    EXPECT_EQ(harness::ReadBytes(settingsFile), row.ends ? settings_bytes::FirstStartFile() : LongerFile());
}

INSTANTIATE_TEST_SUITE_P(Messages, EndSessionTest, ::testing::ValuesIn(endSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// One copy at a time: the name is claimed before the window is looked for, so a copy that
// has only just started (no window yet) is found as surely as one that runs; a copy whose
// name could not be claimed is still found by its window. The refused copy says why.
struct OtherCopy {
    const char* name;
    headless::Machine machine;
    std::vector<platform::FailureRule> failures;
    bool refused;
};

const OtherCopy otherCopies[] = {
    {"None", {}, {}, false},
    {"Running", {.otherInstanceRunning = true}, {}, true},
    {"JustStarted", {.otherInstanceStarting = true}, {}, true},
    {"RunningWhereTheNameCannotBeClaimed", {.otherInstanceRunning = true}, {{"CreateMutexA", 0}}, true},
    {"NoneWhereTheNameCannotBeClaimed", {}, {{"CreateMutexA", 0}}, false},
};

class OtherCopyTest : public ProgramTest, public ::testing::WithParamInterface<OtherCopy> {};

TEST_P(OtherCopyTest, ExactlyOneRunsAndTheRefusedOneTouchesNothing)
{
    const OtherCopy& row = GetParam();
    UseMachine(row.machine);
    headless::FailCalls(row.failures);
    harness::WriteBytes(settingsFile, LongerFile());
    bool claimed = false;
    headless::Call([&claimed] { claimed = headless::NameClaimed(instanceMutexName); });
    headless::Type('s');
    headless::Type(escape);
    ::testing::internal::CaptureStderr();
    const Ending ending = RunWinMain();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ending.ended);
    EXPECT_FALSE(ending.returned);
    EXPECT_EQ(ending.exitCode, row.refused ? 4 : 0);
    const std::vector<std::string>& asked = platform::CallsAsked();
    const auto position = [&asked](const char* call) { return std::find(asked.begin(), asked.end(), call) - asked.begin(); };
    EXPECT_LT(position("CreateMutexA"), position("FindWindowA")) << "the name is claimed before the search";
    if (row.refused) {
        EXPECT_EQ(said, "zorbatik: Zorbatik is already running; this copy ends\n");
        EXPECT_EQ(headless::MainWindowTitle(), "");
        EXPECT_FALSE(Asked("CreateFileA"));
        EXPECT_EQ(harness::ReadBytes(settingsFile), LongerFile());
        headless::TakeChecksNotRun();
    } else {
        EXPECT_EQ(claimed, row.failures.empty()) << "the running copy holds the name";
        EXPECT_EQ(harness::ReadBytes(settingsFile), settings_bytes::FirstStartFile());
    }
    // The name goes with the process.
    EXPECT_FALSE(headless::NameClaimed(instanceMutexName));
}

INSTANTIATE_TEST_SUITE_P(Copies, OtherCopyTest, ::testing::ValuesIn(otherCopies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
