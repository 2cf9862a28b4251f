// The color dialog over a frozen screen: what it opens with, what its end does to the ring,
// the repaints from the snapshot, and what it leaves behind.
#include "program_harness.h"

#include "app/main_window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using harness::ProgramTest;
using harness::RunProgram;
using platform::ObjectKind;

namespace {

constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF blue = RGB(0, 0, 255);
constexpr COLORREF chosen = RGB(0x12, 0x9A, 0x56);
constexpr std::int32_t startingSlot = 1; // green
constexpr std::int32_t customSlot = 3;

constexpr COLORREF StartingCustomColor(int i) { return RGB(16 * i, 255 - 16 * i, i); }

void PutColor(std::vector<std::uint8_t>& bytes, COLORREF color)
{
    bytes.insert(bytes.end(), {GetRValue(color), GetGValue(color), GetBValue(color)});
}

// Slots red, green, blue and an unfilled custom slot, green current, mirroring off.
void WriteStartingSettings()
{
    std::vector<std::uint8_t> bytes{4, startingSlot, 0, 0, 19, 0};
    for (COLORREF slot : {red, green, blue, RGB(0, 0, 0)})
        PutColor(bytes, slot);
    for (int i = 0; i < 16; ++i)
        PutColor(bytes, StartingCustomColor(i));
    harness::WriteBytes("settings.dat", bytes);
}

std::vector<COLORREF> Slots() { return {appState.slots, appState.slots + appState.slotCount}; }

HWND MainWindow() { return FindWindowA(windowClassName, nullptr); }

using headless::ScreenBytes;

std::uint32_t CursorPixelOf(COLORREF color)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(color)) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

bool CursorShows(COLORREF color)
{
    const auto& argb = headless::Cursor().argb;
    return std::find(argb.begin(), argb.end(), CursorPixelOf(color)) != argb.end();
}

using headless::LiveCounts;

void OpenDialog()
{
    headless::Press(3);
    headless::Release(3);
}

class ColorDialog : public ProgramTest {};

void AcceptAChoice()
{
    OpenDialog();
    headless::DialogAccept(chosen);
}

void CancelTheDialog()
{
    OpenDialog();
    headless::DialogCancel();
}

void OpenAFailingDialog()
{
    headless::FailCalls({{"ChooseColorA", 0}});
    OpenDialog();
}

struct Ending {
    const char* name;
    void (*script)();
    bool accepted;
    int shown;
};
constexpr std::array<Ending, 3> endings{{
    {"OK", AcceptAChoice, true, 1},
    {"cancel", CancelTheDialog, false, 1},
    {"failing dialog", OpenAFailingDialog, false, 0},
}};

TEST_F(ColorDialog, OkFillsTheCustomSlotAndMakesItCurrentWhileCancelAndFailureChangeNoSlot)
{
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        UseMachine({});
        WriteStartingSettings();
        int installsBefore = 0;
        headless::Call([&] { installsBefore = headless::Cursor().installs; });
        ending.script();
        headless::Call([&] {
            EXPECT_EQ(headless::Dialog().opened, ending.shown);
            EXPECT_EQ(headless::Cursor().installs, installsBefore + 1) << "the cursor is built again";
            EXPECT_EQ(appState.snapshotActive, 0);
            EXPECT_EQ(headless::Live(ObjectKind::Bitmap), 0) << "the snapshot is gone";
            if (ending.accepted) {
                EXPECT_EQ(Slots(), (std::vector<COLORREF>{red, green, blue, chosen}));
                EXPECT_EQ(appState.customSlotFilled, 1);
                EXPECT_EQ(appState.currentSlot, customSlot);
                EXPECT_EQ(appState.currentColor, chosen);
                EXPECT_TRUE(CursorShows(chosen));
            } else {
                EXPECT_EQ(Slots(), (std::vector<COLORREF>{red, green, blue, RGB(0, 0, 0)}));
                EXPECT_EQ(appState.customSlotFilled, 0);
                EXPECT_EQ(appState.currentSlot, startingSlot);
                EXPECT_EQ(appState.currentColor, green);
                EXPECT_TRUE(CursorShows(green));
            }
        });
        // From another slot, "l" reaches the custom slot only once the dialog has filled it.
        headless::Type('0');
        headless::Type('l');
        headless::Call([&] { EXPECT_EQ(appState.currentSlot, ending.accepted ? customSlot : 0); });
        EXPECT_FALSE(RunProgram().ended);
    }
}

TEST_F(ColorDialog, OpensFullyTitledOverTheCurrentColorWithTheStatesCustomColorsAndTakesAllInput)
{
    WriteStartingSettings();
    // A double click: the second press is already queued when the first opens the dialog.
    OpenDialog();
    OpenDialog();
    headless::Call([] {
        const headless::DialogState& dialog = headless::Dialog();
        EXPECT_TRUE(dialog.open);
        EXPECT_TRUE(dialog.fullOpen);
        EXPECT_EQ(dialog.opened, 1);
        EXPECT_EQ(dialog.title, "Spray Can Store");
        EXPECT_EQ(dialog.initialColor, green);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(dialog.customColors[i], StartingCustomColor(i)) << "custom color " << i;
        EXPECT_EQ(appState.snapshotActive, 1);
    });
    // While the dialog is open, the window under it takes no input: no slot, no mirroring,
    // no second dialog.
    headless::Type('2');
    headless::Type('h');
    OpenDialog();
    headless::DialogCancel();
    headless::Call([] {
        EXPECT_EQ(headless::Dialog().opened, 1);
        EXPECT_EQ(appState.currentSlot, startingSlot);
        EXPECT_EQ(appState.mirrorCursor, 0);
    });
    EXPECT_FALSE(RunProgram().ended);
}

TEST_F(ColorDialog, ARightPressWhileSprayingEndsTheStrokeFirstAndTheSnapshotHoldsItsPaint)
{
    WriteStartingSettings();
    headless::FillScreen(RGB(255, 255, 255));
    std::vector<std::uint8_t> sprayed;
    headless::MoveTo(320, 240);
    headless::Press(1);
    headless::Advance(250);
    headless::Call([&] {
        sprayed = ScreenBytes();
        EXPECT_EQ(headless::ScreenPixel(320, 240), green) << "the stroke has painted";
    });
    headless::Press(3);
    headless::Call([&] {
        ASSERT_TRUE(headless::Dialog().open);
        EXPECT_EQ(appState.sprayButtonDown, 0);
        const headless::SoundEvent& last = headless::Sounds().back();
        EXPECT_TRUE(last.start);
        EXPECT_EQ(last.label, "IDW_FADEOUT");
        EXPECT_EQ(last.timeMs, 250u);
        std::vector<std::uint8_t> snapshot(sprayed.size());
        GetBitmapBits(appState.snapshotBitmap, static_cast<LONG>(snapshot.size()), snapshot.data());
        EXPECT_TRUE(snapshot == sprayed) << "the snapshot holds the screen as sprayed";
    });
    // The stroke stays ended: no more ticks paint, during the dialog or after it.
    headless::Advance(500);
    headless::DialogCancel();
    headless::Advance(500);
    headless::Call([&] { EXPECT_TRUE(ScreenBytes() == sprayed); });
    EXPECT_FALSE(RunProgram().ended);
}

// Every pixel outside the dialog shows the snapshot, byte for byte.
void ExpectUncoveredFromSnapshot(const std::vector<std::uint8_t>& snapshot, int bitsPerPixel)
{
    const backend::Rect area = headless::Dialog().area;
    const int bytes = bitsPerPixel / 8, stride = headless::ScreenStride();
    int wrong = 0;
    for (int y = 0; y < appState.screenHeight; ++y)
        for (int x = 0; x < appState.screenWidth; ++x) {
            const bool covered = headless::Dialog().open && x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            if (!covered && std::memcmp(headless::ScreenRow(y) + x * bytes, snapshot.data() + y * stride + x * bytes,
                                        static_cast<std::size_t>(bytes)) != 0)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the snapshot";
}

TEST_F(ColorDialog, MovingTheDialogRestoresEveryUncoveredPixelAndClosingRestoresItsArea)
{
    for (const int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << depth << " bits per pixel");
        UseMachine({640, 480, depth});
        for (int y = 0; y < 480; ++y)
            for (int i = 0; i < headless::ScreenStride(); ++i)
                headless::ScreenRow(y)[i] = static_cast<std::uint8_t>(i * 7 + y * 31 + 1);
        std::vector<std::uint8_t> frozen;
        headless::Type('1'); // red
        headless::MoveTo(300, 220);
        headless::Press(1);
        headless::MoveTo(340, 260);
        headless::Release(1);
        headless::Call([&] { frozen = ScreenBytes(); });
        OpenDialog();
        for (const POINT to : {POINT{0, 0}, POINT{40, 300}, POINT{400, 300}, POINT{-100, -50}}) {
            headless::DialogMoveTo(to.x, to.y);
            headless::Call([&] { ExpectUncoveredFromSnapshot(frozen, depth); });
        }
        headless::DialogAccept(chosen);
        headless::Call([&] { EXPECT_TRUE(ScreenBytes() == frozen) << "the dialog's last area shows the snapshot"; });
        EXPECT_FALSE(RunProgram().ended);
    }
}

enum class DialogPhase { NeverOpened, Open, Closed };
struct PaintCase {
    const char* name;
    DialogPhase phase;
    bool updateRegion;
    bool restores;
};
constexpr std::array<PaintCase, 4> paintCases{{
    {"region while the dialog is open", DialogPhase::Open, true, true},
    {"no region while the dialog is open", DialogPhase::Open, false, false},
    {"region with no dialog opened yet", DialogPhase::NeverOpened, true, false},
    {"region after the dialog has closed", DialogPhase::Closed, true, false},
}};

// Paints a mark beside the dialog's area and sends the window a paint request; the
// snapshot there is the black of a fresh screen.
void MarkAndPaint(const PaintCase& paint)
{
    constexpr RECT mark{8, 8, 40, 24};
    for (int y = mark.top; y < mark.bottom; ++y)
        std::memset(headless::ScreenRow(y) + mark.left * 4, 0x5A, (mark.right - mark.left) * 4);
    if (paint.updateRegion)
        InvalidateRect(MainWindow(), &mark, FALSE);
    const auto before = LiveCounts();
    EXPECT_EQ(SendMessageA(MainWindow(), WM_PAINT, 0, 0), 0);
    EXPECT_EQ(LiveCounts(), before);
    RECT left{};
    EXPECT_FALSE(GetUpdateRect(MainWindow(), &left, FALSE)) << "default processing validates";
    EXPECT_EQ(headless::ScreenPixel(20, 16), paint.restores ? RGB(0, 0, 0) : RGB(0x5A, 0x5A, 0x5A));
}

TEST_F(ColorDialog, APaintRequestCopiesFromTheSnapshotOnlyForARegionWhileTheDialogIsOpen)
{
    for (const PaintCase& paint : paintCases) {
        SCOPED_TRACE(paint.name);
        UseMachine({});
        if (paint.phase != DialogPhase::NeverOpened)
            OpenDialog();
        if (paint.phase == DialogPhase::Closed)
            headless::DialogCancel();
        headless::Call([&] { MarkAndPaint(paint); });
        if (paint.phase == DialogPhase::Open)
            headless::DialogCancel();
        EXPECT_FALSE(RunProgram().ended);
    }
}

TEST_F(ColorDialog, TwoHundredOpeningsLeaveTheLiveObjectsAtTheirBaseline)
{
    WriteStartingSettings();
    headless::ObjectCounts baseline{};
    headless::Call([&] { baseline = LiveCounts(); });
    for (int i = 0; i < 200; ++i) {
        OpenDialog();
        headless::DialogMoveTo(i, i / 2);
        if (i % 2)
            headless::DialogAccept(RGB(i, 255 - i, 7));
        else
            headless::DialogCancel();
    }
    headless::Call([&] {
        EXPECT_EQ(headless::Dialog().opened, 200);
        EXPECT_EQ(LiveCounts(), baseline);
    });
    EXPECT_FALSE(RunProgram().ended);
}

TEST_F(ColorDialog, CustomColorsEditedInTheDialogAreSavedAndComeBackAtTheNextStart)
{
    struct Edit {
        int index;
        COLORREF color;
    };
    constexpr std::array<Edit, 3> edits{{{0, RGB(1, 2, 3)}, {7, RGB(0x70, 0x80, 0x90)}, {15, RGB(255, 254, 253)}}};
    std::array<COLORREF, 16> expected{};
    for (const Edit& edit : edits)
        expected[static_cast<std::size_t>(edit.index)] = edit.color;

    OpenDialog();
    for (const Edit& edit : edits)
        headless::DialogSetCustomColor(edit.index, edit.color);
    headless::DialogAccept(chosen);
    headless::Type('s');
    headless::Type(0x1B);
    const headless::Outcome first = RunProgram();
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.exitCode, 0);

    // Eleven slots, then the sixteen custom colors as red, green, blue.
    const std::vector<std::uint8_t> saved = harness::ReadBytes("settings.dat");
    ASSERT_EQ(saved.size(), 3u * 11 + 54);
    for (std::size_t j = 0; j < 16; ++j) {
        const std::uint8_t* stored = saved.data() + 1 + 5 + 3 * 11 + 3 * j;
        EXPECT_EQ(RGB(stored[0], stored[1], stored[2]), expected[j]) << "custom color " << j;
    }

    UseMachine({});
    OpenDialog();
    headless::Call([&] {
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), appState.customColors));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), headless::Dialog().customColors));
    });
    headless::DialogCancel();
    EXPECT_FALSE(RunProgram().ended);
}

} // namespace
