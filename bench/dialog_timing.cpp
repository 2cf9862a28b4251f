// End to end on a live X server: how long the color dialog takes to appear and the screen to
// come back after it. Starts the program, then opens the dialog with the right button (XTest)
// again and again: the time from the press to the dialog's window mapped, and to its face
// showing where it lies; then Escape, and the time to the screen under the dialog showing the
// known background again. Beside them the floor, one bare XShmGetImage of the whole screen.
// The program runs in the current directory, its output in program.log there.
//
// Usage: dialog_timing [--openings N] [--drawn X,Y,RRGGBB] [--pause PID] -- COMMAND [ARGUMENTS...]
//   --drawn: the pixel that shows once the dialog has drawn itself, from its top left corner
//            (by default the centre of its first basic color at 96 dpi)
//   --pause: the compositing manager's process, stopped from the press until the dialog is
//            mapped, so that the time to the map is the program's own and not the server's
//            work for the compositor queued before it
// Prints one "name value" line per figure; exit code 0, 1 when a step fails, 2 on bad usage.
#include "program_under_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace {

using bench::Nanoseconds;
using bench::Now;
using bench::SleepMs;
using bench::Titled;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "dialog_timing: %s\n", what);
    std::exit(1);
}

constexpr Nanoseconds second = 1'000'000'000;
constexpr const char* dialogTitle = "Spray Can Store";

struct Server {
    Display* display = XOpenDisplay(nullptr);
    int number = 0;
    Window root = None;
    int width = 0;
    int height = 0;
    GC overWindows = nullptr;

    Server()
    {
        if (!display)
            Fail("cannot open the display");
        number = DefaultScreen(display);
        root = RootWindow(display, number);
        width = DisplayWidth(display, number);
        height = DisplayHeight(display, number);
        XGCValues values{};
        values.subwindow_mode = IncludeInferiors;
        overWindows = XCreateGC(display, root, GCSubwindowMode, &values);
    }
};

unsigned long Encode(unsigned level, unsigned long mask)
{
    const unsigned long lowest = mask & (~mask + 1);
    return (level * (mask / lowest) + 127) / 255 * lowest;
}

unsigned long PixelOf(const Server& screen, unsigned red, unsigned green, unsigned blue)
{
    const Visual* visual = DefaultVisual(screen.display, screen.number);
    return Encode(red, visual->red_mask) | Encode(green, visual->green_mask) | Encode(blue, visual->blue_mask);
}

unsigned long PixelAt(const Server& screen, int x, int y)
{
    XImage* image = XGetImage(screen.display, screen.root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        Fail("cannot read the screen");
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// The next window titled so that is mapped, within the deadline; None when there is none.
Window WaitForMap(const Server& screen, const char* title, Nanoseconds deadline)
{
    while (Now() < deadline) {
        while (XPending(screen.display) > 0) {
            XEvent event;
            XNextEvent(screen.display, &event);
            if (event.type == MapNotify && Titled(screen.display, event.xmap.window, title))
                return event.xmap.window;
        }
        pollfd connection{ConnectionNumber(screen.display), POLLIN, 0};
        poll(&connection, 1, 5);
    }
    return None;
}

bool WaitForPixel(const Server& screen, int x, int y, unsigned long pixel, Nanoseconds deadline)
{
    while (Now() < deadline)
        if (PixelAt(screen, x, y) == pixel)
            return true;
    return false;
}

void Key(const Server& screen, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(screen.display, symbol);
    XTestFakeKeyEvent(screen.display, code, True, CurrentTime);
    XTestFakeKeyEvent(screen.display, code, False, CurrentTime);
    XFlush(screen.display);
}

// The floor: one read of the whole screen into a shared image, the median of a few.
double BareShmGetImageMs(const Server& screen)
{
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(screen.display, DefaultVisual(screen.display, screen.number),
                                    static_cast<unsigned>(DefaultDepth(screen.display, screen.number)), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(screen.width),
                                    static_cast<unsigned>(screen.height));
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(screen.display, &segment);
    XSync(screen.display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
        const Nanoseconds started = Now();
        XShmGetImage(screen.display, screen.root, image, 0, 0, AllPlanes);
        times.push_back(static_cast<double>(Now() - started) / 1e6);
    }
    XShmDetach(screen.display, &segment);
    XSync(screen.display, False);
    shmdt(segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int openings = 10;
    pid_t paused = 0;
    int drawnX = 19, drawnY = 31;
    unsigned drawnColor = 0xFF8080;
    char** command = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc) {
            openings = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--pause") == 0 && i + 1 < argc) {
            paused = static_cast<pid_t>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--drawn") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d,%x", &drawnX, &drawnY, &drawnColor) != 3)
                return 2;
        } else if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            command = argv + i + 1;
            break;
        } else {
            std::fprintf(stderr, "usage: dialog_timing [--openings N] -- COMMAND [ARGUMENTS...]\n");
            return 2;
        }
    }
    if (!command) {
        std::fprintf(stderr, "usage: dialog_timing [--openings N] -- COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    Server screen;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(screen.display, &event, &error, &major, &minor))
        Fail("the X server has no XTest");
    const unsigned long background = PixelOf(screen, 80, 128, 176);
    XSetForeground(screen.display, screen.overWindows, background);
    XFillRectangle(screen.display, screen.root, screen.overWindows, 0, 0, static_cast<unsigned>(screen.width),
                   static_cast<unsigned>(screen.height));
    const double floorMs = BareShmGetImageMs(screen);

    XSelectInput(screen.display, screen.root, SubstructureNotifyMask);
    XSync(screen.display, False);
    const pid_t child = bench::Launch(command);
    if (child < 0)
        Fail("cannot fork");
    if (WaitForMap(screen, "Zorbatik", Now() + 60 * second) == None)
        Fail("no window titled \"Zorbatik\" was mapped within 60 s");
    SleepMs(500);

    // What the screen shows before the dialog opens (a compositor draws its own root).
    XImage* before = XGetImage(screen.display, screen.root, 0, 0, static_cast<unsigned>(screen.width),
                               static_cast<unsigned>(screen.height), AllPlanes, ZPixmap);
    if (!before)
        Fail("cannot read the screen");
    std::vector<double> mapped, shown, restored;
    for (int i = 0; i < openings; ++i) {
        XTestFakeMotionEvent(screen.display, screen.number, screen.width / 2, screen.height / 2, CurrentTime);
        XSync(screen.display, False);
        SleepMs(150);
        while (XPending(screen.display) > 0) {
            XEvent stale;
            XNextEvent(screen.display, &stale);
        }
        if (paused)
            kill(paused, SIGSTOP);
        const Nanoseconds pressed = Now();
        XTestFakeButtonEvent(screen.display, 3, True, CurrentTime);
        XTestFakeButtonEvent(screen.display, 3, False, CurrentTime);
        XFlush(screen.display);
        const Window dialog = WaitForMap(screen, dialogTitle, pressed + 10 * second);
        if (paused)
            kill(paused, SIGCONT);
        if (dialog == None)
            Fail("the right button opened no dialog within 10 s");
        mapped.push_back(static_cast<double>(Now() - pressed) / 1e6);
        Window below = None;
        int x = 0, y = 0;
        XTranslateCoordinates(screen.display, dialog, screen.root, 0, 0, &x, &y, &below);
        const int spotX = x + drawnX, spotY = y + drawnY;
        if (!WaitForPixel(screen, spotX, spotY, PixelOf(screen, drawnColor >> 16, (drawnColor >> 8) & 0xFF, drawnColor & 0xFF),
                          pressed + 10 * second))
            Fail("the dialog did not draw itself within 10 s");
        shown.push_back(static_cast<double>(Now() - pressed) / 1e6);
        SleepMs(200);
        const Nanoseconds closing = Now();
        Key(screen, XK_Escape);
        if (!WaitForPixel(screen, spotX, spotY, XGetPixel(before, spotX, spotY), closing + 10 * second))
            Fail("the screen under the dialog did not come back within 10 s");
        restored.push_back(static_cast<double>(Now() - closing) / 1e6);
        SleepMs(200);
    }
    XDestroyImage(before);
    Key(screen, XK_Escape);
    bench::WaitForExit(child, 10);

    std::printf("screen %dx%d\n", screen.width, screen.height);
    std::printf("floor.shm_get_image_ms %.2f\n", floorMs);
    std::printf("dialog.mapped_first_ms %.2f\n", mapped.front());
    std::printf("dialog.mapped_median_ms %.2f\n", Median(std::vector<double>(mapped.begin() + 1, mapped.end())));
    std::printf("dialog.mapped_max_later_ms %.2f\n", *std::max_element(mapped.begin() + 1, mapped.end()));
    std::printf("dialog.shown_first_ms %.2f\n", shown.front());
    std::printf("dialog.shown_median_ms %.2f\n", Median(std::vector<double>(shown.begin() + 1, shown.end())));
    std::printf("dialog.shown_max_later_ms %.2f\n", *std::max_element(shown.begin() + 1, shown.end()));
    std::printf("dialog.restored_median_ms %.2f\n", Median(restored));
    std::printf("dialog.restored_max_ms %.2f\n", *std::max_element(restored.begin(), restored.end()));
    return 0;
}
