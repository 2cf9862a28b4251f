// The narrow seam between our Win32 layer and what it runs on: a live X11 desktop or the
// in-memory machine of the tests. Everything here is in the backend's own terms; the layer
// turns it into windows, messages, device contexts and sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace backend {

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// Started before the program's entry; a backend that cannot start says why on stderr and
// returns false.
bool Start();

// The system the layer stands for, as a program learns it through GetVersionExA and dwmapi.
struct System {
    int majorVersion;
    int minorVersion;
    int buildNumber;
    bool dwmapi;      // dwmapi.dll loads
    bool composes;    // each window is shown from a surface of its own, black until painted
    bool systemWin32; // behaves as a system's own Win32 does where ours differs: a cursor
                      // destroyed while it is the pointer's shape takes the pointer away
    bool wine;        // the system is Wine: ntdll exports wine_get_version
};
System SystemInfo();

// The screen, in its own pixel format: rows top to bottom, 1, 8 (3-3-2), 16 (5-6-5, or 5-5-5
// where Screen555 says so), 24 (blue, green, red) or 32 (blue, green, red, fourth byte) bits
// per pixel.
int ScreenWidth();
int ScreenHeight();
int ScreenBitsPerPixel();
bool Screen555();
// The monitors that make up the screen, in screen coordinates, the primary one first; one
// over the whole screen where the system names none.
std::vector<Rect> Monitors();
// The rectangle lies within the screen; stride is the distance between rows of the buffer.
// The screen reads as it is shown; drawing on it lies beneath the main window where the
// system composes.
bool ReadScreen(Rect area, std::uint8_t* pixels, std::ptrdiff_t stride);
void WriteScreen(Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride);
// A copy of the whole screen as it shows now, as ReadWindow (ofWindow) or ReadScreen would read
// it into rows of `stride` bytes, that later drawing on the screen leaves unchanged: made at
// the cost of one read of the screen into memory the backend keeps ready, and written back
// from without a copy of its own. Null where the backend makes none; the layer then reads the
// screen into memory of its own. Given back with ReleaseScreenCopy.
std::uint8_t* CopyScreen(std::ptrdiff_t stride, bool ofWindow);
void ReleaseScreenCopy(std::uint8_t* copy);
// The main window's own pixels, in screen coordinates: where the system composes, a surface of
// the window's; elsewhere the screen where the window lies.
bool ReadWindow(Rect area, std::uint8_t* pixels, std::ptrdiff_t stride);
void WriteWindow(Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride);

// The one top-level window, covering the screen without painting itself.
bool CreateMainWindow(const char* className, const char* title, Rect area);
void ShowMainWindow();
void DestroyMainWindow();
// Another process's window of this class on the same display.
bool OtherWindowExists(const char* className);

// A name claimed on the display for this process, atomically, so that of two processes that
// claim it at the same moment exactly one gets it: false while another process holds it.
// The claim lasts until ReleaseName or the end of the process, however it ends.
bool ClaimName(const char* name);
void ReleaseName(const char* name);

enum class EventType {
    KeyDown,      // virtualKey, character (0 when none), repeat, alt
    KeyUp,        // virtualKey, alt
    ButtonDown,   // button 1 left, 2 middle, 3 right; x, y
    ButtonUp,
    Wheel,        // delta in multiples of 120; x, y
    Motion,       // x, y
    Expose,       // area of the main window to repaint
    DialogClosed, // accepted, color, customColors
    Close,        // the display has gone: the main window is to close, as a close from outside asks
};

struct Event {
    EventType type;
    unsigned virtualKey = 0;
    char character = 0;
    bool repeat = false;
    bool alt = false;
    int button = 0;
    int delta = 0;
    int x = 0;
    int y = 0;
    Rect area{};
    bool accepted = false;
    std::uint32_t color = 0;
    std::uint32_t customColors[16]{};
};

// Waits up to timeoutMs (negative: without limit) for the next event; false on timeout.
bool WaitEvent(Event& event, int timeoutMs);
std::uint32_t NowMs();
bool PointerPosition(int& x, int& y);
// The platform's keyboard repeat speed, 0 (slowest) to 31 (fastest); -1 when unknown.
int KeyboardRepeatSpeed();

// Premultiplied ARGB pixels, rows top to bottom; null hides the pointer over the window.
void InstallCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY);

// 16-bit PCM. Playing replaces whatever plays; the label names the sound for the record.
void PlaySound(const std::int16_t* samples, std::size_t frames, int channels, int rate, bool loop,
               const char* label);
void StopSound();

// The modal color dialog's outer size, fully open (with its part for defining custom colors)
// or in its short form, before it opens; false where no dialog can open. A backend whose
// dialog has only the full form gives that size either way.
bool ColorDialogSize(bool fullOpen, int& width, int& height);
// Opens it at place (its outer rectangle, in screen coordinates, kept on the screen), or
// where the backend chooses when place is null; its end arrives as a DialogClosed event.
bool OpenColorDialog(const char* title, std::uint32_t initialColor, const std::uint32_t customColors[16],
                     bool fullOpen, const Rect* place);

// Ends the process at once with the code.
[[noreturn]] void EndProcess(int exitCode);

} // namespace backend
