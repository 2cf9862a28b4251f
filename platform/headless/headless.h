// The in-memory machine that the tests run the program on: a screen of any size and depth,
// input scripted in advance, a virtual clock, a scripted color dialog, injected failures and
// counts of live objects.
#pragma once

#include "backend.h"
#include "internal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

struct Machine {
    int width = 640;
    int height = 480;
    int bitsPerPixel = 32;
    int keyboardSpeed = 31; // -1: the query fails
    // Another copy runs: its window is there and it holds the names it claims.
    bool otherInstanceRunning = false;
    // Another copy has just started: it holds its names, but its window is not there yet.
    bool otherInstanceStarting = false;
    bool fiveFiveFive = false; // a 16-bit screen keeps 5-5-5 words, not 5-6-5
    // The system it stands for; by default the live desktop's: a Windows 7 without desktop
    // composition, whose screen shows what is drawn on it.
    int windowsMajor = 6;
    int windowsMinor = 1;
    bool dwmapi = true;
    // Each window is shown from a surface of its own, black until it paints; drawing on the
    // screen's context lies beneath it.
    bool composes = false;
    // Where our calls differ from a system's own (Windows, Wine): a cursor destroyed while it
    // is the pointer's shape takes the pointer away.
    bool systemWin32 = false;
    // Wine stands in for the system: its ntdll exports wine_get_version.
    bool wine = false;
    // The monitors in screen coordinates, the primary first; none: one over the whole screen.
    std::vector<backend::Rect> monitors{};
};

// The systems the program meets.
constexpr Machine WindowsXp(Machine m = {})
{
    m.windowsMajor = 5, m.windowsMinor = 1, m.dwmapi = false, m.composes = false, m.systemWin32 = true;
    return m;
}
constexpr Machine Windows7(bool composition, Machine m = {})
{
    m.windowsMajor = 6, m.windowsMinor = 1, m.dwmapi = true, m.composes = composition, m.systemWin32 = true;
    return m;
}
constexpr Machine Windows7WithoutDwmapi(Machine m = {})
{
    m = Windows7(false, m);
    m.dwmapi = false;
    return m;
}
constexpr Machine Windows10(Machine m = {})
{
    m.windowsMajor = 10, m.windowsMinor = 0, m.dwmapi = true, m.composes = true, m.systemWin32 = true;
    return m;
}
// Wine set to report a version: whatever it reports, it shows a window that never paints
// as black, as a system that composes does.
inline Machine Wine(Machine m)
{
    m.wine = true, m.composes = true;
    return m;
}

// A new machine, as if the last process had ended: everything it owned is released, the
// screen is black, the clock at 0 and the script empty.
void Reset(const Machine& machine = {});

// The screen's pixels in its own format, as it shows them. On a machine that composes, what
// is written to them before the main window is made is the desktop beneath it.
std::uint8_t* ScreenRow(int y);
int ScreenStride();
std::vector<std::uint8_t> ScreenBytes(); // the whole screen, rows top to bottom
COLORREF ScreenPixel(int x, int y);
void FillScreen(COLORREF color);

// The script: input and pauses that the program meets, in order, whenever it waits.
void KeyDown(unsigned virtualKey, char character = 0, bool alt = false); // a held key repeats
void KeyUp(unsigned virtualKey, bool alt = false);
void Type(char character);                   // key down and up for a printable ASCII character
constexpr char escape = 0x1B;                // the character Type sends for the Escape key
void Press(int button);                      // 1 left, 2 middle, 3 right, at the pointer
void Release(int button);
void Wheel(int delta);
void MoveTo(int x, int y);
void Advance(std::uint32_t ms);              // time passes while the program waits
void Busy(std::uint32_t ms);                 // time passes at once, as while the program computes
// The system asks the window to repaint the area; where it composes, that part of the
// window's own surface was lost (black), as when a display change makes the surface anew.
void Expose(backend::Rect area);
void DisplayLost();                          // the display goes away, as the X server's end does
void Call(std::function<void()> check);      // runs once the program has handled all before it
// The checks of the script that the program never reached: the script stopped short of them,
// so whatever they assert was never tested. The harness fails a test that leaves any; a test
// whose runs may rightly end before their checks takes the count for itself.
int ChecksNotRun();
int TakeChecksNotRun();

// The color dialog stand-in: it covers its area of the screen while open, at its full width
// when fully open, at half of it in its short form; where it is placed, kept on the screen,
// or else centred on it.
constexpr int dialogFullWidth = 448, dialogShortWidth = 224, dialogHeight = 320;
struct DialogState {
    bool open = false;
    bool fullOpen = false;
    bool placed = false;
    int opened = 0;
    std::string title;
    COLORREF initialColor = 0;
    std::uint32_t customColors[16]{};
    backend::Rect area{};
};
void DialogMoveTo(int left, int top);
void DialogSetCustomColor(int index, COLORREF color);
void DialogAccept(COLORREF color);
void DialogCancel();
const DialogState& Dialog();
constexpr COLORREF dialogFace = 0x00C8D0D4;

// Runs an entry point until the process ends or the script runs out; then the process's
// objects are released as the system would.
struct Outcome {
    bool ended = false; // false: still running when the script ran out
    int exitCode = 0;
};
Outcome Run(const std::function<int()>& entry);

// Observations.
std::uint32_t Now();
bool MainWindowShown();
bool MainWindowTimerRunning(UINT_PTR id);
std::string MainWindowTitle();
struct CursorImage {
    bool shown = false;
    int installs = 0;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> argb;
};
const CursorImage& Cursor();
struct SoundEvent {
    std::uint32_t timeMs;
    bool start; // false: stopped
    std::string label;
    bool loop;
};
const std::vector<SoundEvent>& Sounds();

// The copies of the screen the backend has lent out (CopyScreen) and not had back.
int ScreenCopies();
// The names this process holds on the display.
bool NameClaimed(const std::string& name);

int Live(platform::ObjectKind kind);
// Every kind's count at once, indexed by platform::ObjectKind.
using ObjectCounts = std::array<int, static_cast<std::size_t>(platform::ObjectKind::Count)>;
ObjectCounts LiveCounts();
void FailCalls(std::vector<platform::FailureRule> rules);
// Runs the action when the call is made for the occurrence-th time from now, before it goes on.
void WhenCalled(const char* call, int occurrence, std::function<void()> action);

} // namespace headless
