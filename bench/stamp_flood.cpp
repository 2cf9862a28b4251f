// End to end on a live X server. Starts a Zorbatik build (the native program, the .exe
// under Wine, or the floor client that stands in for it) and times its start from exec to the
// mapped window. Holds the left button and sends pointer motions through XTest, each to a
// fresh spot of a grid: at a fixed rate (1000 a second), as fast as the server takes them
// (each motion synced), and in a ramp of rates between. It counts the stamps by reading the
// spots' centres back and times each stamp from its motion to its pixel. The spots lie 10
// pixels apart and the default nozzle (19) reaches 9 pixels from its centre, so a stamp
// changes no other spot's centre. Each lap takes the spots as they show before it and sprays
// the next of the ten colors of the first slots (by their digit keys), so the paint of the laps
// before, which a compositor keeps and shows again wherever it repaints, is never taken for a
// stamp: a spot can show the lap's color already only if no lap has painted it since the one
// ten laps before. Then the resident memory of the program, and Escape. The program runs in
// the current directory, its output in program.log there.
//
// With --program-display the program runs on that display (a nested compositor's XWayland)
// while the motions go to $DISPLAY and the stamps are read from it: the compositor's output,
// what its user sees.
//
// Usage: stamp_flood [--rate HZ] [--rate-motions N] [--flood-laps N] [--starts N]
//                    [--program-display DISPLAY] -- COMMAND [ARGUMENTS...]
// Prints one "name value" line per figure; exit code 0, 1 when a step fails, 2 on bad usage.
#include "program_under_test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::Nanoseconds;
using bench::Now;
using bench::SleepMs;
using bench::SleepUntil;
using bench::WaitForExit;

// Says what failed, with the end of what the program said, if anything.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "stamp_flood: %s\n", what);
    std::ifstream log("program.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i)
        std::fprintf(stderr, "stamp_flood: the program said: %s\n", lines[i].c_str());
    std::exit(1);
}

struct Options {
    int rateHz = 1000;
    int rateMotions = 10'000;
    int floodLaps = 3;
    int starts = 3;
    const char* programDisplay = nullptr;
    char** command = nullptr;
};

// The spots, row by row, clear of the screen's edges; the parking spot lies outside them.
struct Grid {
    static constexpr int pitch = 10;
    static constexpr int margin = 24;
    int columns = 0;
    int rows = 0;

    Grid(int width, int height) : columns((width - 2 * margin) / pitch + 1), rows((height - 2 * margin) / pitch + 1) {}
    int Count() const { return columns * rows; }
    int Row(int spot) const { return spot / columns; }
    int X(int spot) const { return margin + spot % columns * pitch; }
    int Y(int spot) const { return margin + spot / columns * pitch; }
    int Width() const { return (columns - 1) * pitch + 1; }
};

struct Server {
    Display* display = nullptr;
    int number = 0;
    Window root = None;
    int width = 0;
    int height = 0;
    int depth = 0;
    GC overWindows = nullptr; // draws over every window, as the program does

    explicit Server(Display* connection) : display(connection)
    {
        number = DefaultScreen(display);
        root = RootWindow(display, number);
        width = DisplayWidth(display, number);
        height = DisplayHeight(display, number);
        depth = DefaultDepth(display, number);
        XGCValues values{};
        values.subwindow_mode = IncludeInferiors;
        values.graphics_exposures = False;
        overWindows = XCreateGC(display, root, GCSubwindowMode | GCGraphicsExposures, &values);
    }
};

unsigned long Encode(unsigned level, unsigned long mask)
{
    const unsigned long lowest = mask & (~mask + 1);
    return (level * (mask / lowest) + 127) / 255 * lowest;
}

// A blue grey that no default slot color is.
unsigned long BackgroundPixel(const Server& screen)
{
    const Visual* visual = DefaultVisual(screen.display, screen.number);
    return Encode(80, visual->red_mask) | Encode(128, visual->green_mask) | Encode(176, visual->blue_mask);
}

void FillBackground(const Server& screen)
{
    XSetForeground(screen.display, screen.overWindows, BackgroundPixel(screen));
    XFillRectangle(screen.display, screen.root, screen.overWindows, 0, 0, static_cast<unsigned>(screen.width),
                   static_cast<unsigned>(screen.height));
    XSync(screen.display, False);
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

// --- The program under test ----------------------------------------------------------------

// A window the program made and destroyed again before it was asked about is no failure; the
// requests whose answers count (the reads of the grid) say so by returning nothing.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Whether the window is mapped and titled "Zorbatik"; a window manager maps a managed one
// inside its frame, so its own map is watched, not the root's children.
bool IsShownProgramWindow(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped &&
           bench::Titled(display, window, "Zorbatik");
}

// The time from exec to the map of the window titled "Zorbatik" on the program's display, in
// nanoseconds.
Nanoseconds LaunchAndWaitForWindow(Display* programDisplay, const char* programDisplayName, char** command,
                                   pid_t& child)
{
    const Window root = DefaultRootWindow(programDisplay);
    XSelectInput(programDisplay, root, SubstructureNotifyMask);
    XSync(programDisplay, False);
    const Nanoseconds started = Now();
    child = bench::Launch(command, programDisplayName);
    if (child < 0)
        Fail("cannot fork");
    const Nanoseconds deadline = started + Nanoseconds{60} * 1'000'000'000;
    std::vector<Window> watched;
    while (Now() < deadline) {
        while (XPending(programDisplay) > 0) {
            XEvent event;
            XNextEvent(programDisplay, &event);
            bool mapped = false;
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                // Mapped before its map could be watched: it shows already.
                XSelectInput(programDisplay, event.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
                watched.push_back(event.xcreatewindow.window);
                mapped = IsShownProgramWindow(programDisplay, event.xcreatewindow.window);
            } else if (event.type == MapNotify) {
                mapped = bench::Titled(programDisplay, event.xmap.window, "Zorbatik");
            } else if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NAME) {
                // Named once it showed.
                mapped = IsShownProgramWindow(programDisplay, event.xproperty.window);
            }
            if (mapped) {
                const Nanoseconds shown = Now();
                XSelectInput(programDisplay, root, NoEventMask);
                for (const Window window : watched)
                    XSelectInput(programDisplay, window, NoEventMask);
                XSync(programDisplay, True);
                return shown - started;
            }
        }
        pollfd connection{ConnectionNumber(programDisplay), POLLIN, 0};
        poll(&connection, 1, 100);
    }
    Fail("no window titled \"Zorbatik\" was mapped within 60 s");
}

// The processor time the process has used, user and system, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the name in parentheses: the state (field 3), ..., utime (14) and stime (15).
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// --- A lap over the grid: motions out, spots read back -------------------------------------

enum class Pace { Rate, Flood };
constexpr int rampRates[] = {2000, 4000, 8000, 16000};

struct Lap {
    std::vector<unsigned long> before; // each spot's centre as it showed before the lap
    std::vector<Nanoseconds> sent;
    std::vector<Nanoseconds> seen; // 0: never painted (its motion was merged into a later one)
    std::atomic<int> sentCount{0};
    std::atomic<bool> sendingDone{false};
};

// The centres of the spots of one row of the grid, read in one request.
struct RowReader {
    Display* display;
    Window root;
    const Grid& grid;

    // Calls painted(spot, when) for each spot of the row from `first` to `last` that no longer
    // shows as before; `when` is the middle of the request.
    template <typename Painted>
    void Read(int row, int first, int last, const std::vector<unsigned long>& before, Painted painted) const
    {
        const Nanoseconds asked = Now();
        XImage* line = XGetImage(display, root, Grid::margin, Grid::margin + row * Grid::pitch,
                                 static_cast<unsigned>(grid.Width()), 1, AllPlanes, ZPixmap);
        const Nanoseconds answered = Now();
        if (!line)
            Fail("cannot read the grid");
        for (int spot = std::max(first, row * grid.columns); spot <= std::min(last, (row + 1) * grid.columns - 1); ++spot)
            if (XGetPixel(line, spot % grid.columns * Grid::pitch, 0) != before[static_cast<std::size_t>(spot)])
                painted(spot, asked + (answered - asked) / 2);
        XDestroyImage(line);
    }

    // Each spot's centre up to `last`, as it shows now.
    std::vector<unsigned long> Centres(int last) const
    {
        std::vector<unsigned long> centres(static_cast<std::size_t>(last) + 1);
        for (int row = 0; row <= grid.Row(last); ++row) {
            XImage* line = XGetImage(display, root, Grid::margin, Grid::margin + row * Grid::pitch,
                                     static_cast<unsigned>(grid.Width()), 1, AllPlanes, ZPixmap);
            if (!line)
                Fail("cannot read the grid");
            for (int spot = row * grid.columns; spot <= std::min(last, (row + 1) * grid.columns - 1); ++spot)
                centres[static_cast<std::size_t>(spot)] = XGetPixel(line, spot % grid.columns * Grid::pitch, 0);
            XDestroyImage(line);
        }
        return centres;
    }
};

// Times the stamps as they land: reads the rows of the lowest spots sent and not yet seen,
// and the row of the last spot sent, where a program that merges motions paints next; until
// every spot is seen or passed over (a later one was painted), or the program has had 3 s
// since the last motion. A spot counts as seen at the middle of the request that found it.
void WatchLap(Lap& lap, const Grid& grid, Nanoseconds pollPeriod)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("the watcher cannot open the display");
    const RowReader reader{display, DefaultRootWindow(display), grid};
    const int count = static_cast<int>(lap.seen.size());
    int lowest = 0; // every spot below is seen or passed over
    Nanoseconds doneAt = 0;
    while (lowest < count) {
        const int last = lap.sentCount.load(std::memory_order_acquire) - 1;
        if (lap.sendingDone.load() && doneAt == 0)
            doneAt = Now();
        if (doneAt != 0 && Now() - doneAt > Nanoseconds{3'000'000'000})
            break;
        if (last < lowest) {
            SleepUntil(Now() + pollPeriod);
            continue;
        }
        int highestSeen = -1;
        const auto note = [&](int spot, Nanoseconds when) {
            Nanoseconds& seen = lap.seen[static_cast<std::size_t>(spot)];
            if (seen == 0)
                seen = when;
            highestSeen = std::max(highestSeen, spot);
        };
        const int nearRows = std::min(grid.Row(last), grid.Row(lowest) + 2);
        for (int row = grid.Row(lowest); row <= nearRows; ++row)
            reader.Read(row, lowest, last, lap.before, note);
        if (grid.Row(last) > nearRows)
            reader.Read(grid.Row(last), lowest, last, lap.before, note);
        // Stamps land in the order of their motions: below the last one seen, none is to come.
        lowest = std::max(lowest, highestSeen + 1);
        while (lowest <= last && lap.seen[static_cast<std::size_t>(lowest)] != 0)
            ++lowest;
        SleepUntil(Now() + pollPeriod);
    }
    XCloseDisplay(display);
}

struct LapResult {
    int motions = 0;
    int painted = 0;
    double sendingSeconds = 0;
    Nanoseconds firstSent = 0;
    Nanoseconds lastSeen = 0;
    std::vector<Nanoseconds> latencies;
};

void Park(const Server& screen)
{
    XTestFakeMotionEvent(screen.display, screen.number, screen.width - 8, screen.height - 8, CurrentTime);
    XSync(screen.display, False);
}

void TypeKey(const Server& screen, KeySym symbol)
{
    const KeyCode key = XKeysymToKeycode(screen.display, symbol);
    XTestFakeKeyEvent(screen.display, key, True, CurrentTime);
    XTestFakeKeyEvent(screen.display, key, False, CurrentTime);
    XSync(screen.display, False);
}

// The laps run so far: each sprays the next of the ten colors of the digit keys.
int lapsRun = 0;

// Picks the lap's color, parks the pointer off the grid, lets the program settle, takes the
// spots as they show, and sends `motions` motions over the grid from its first spot.
LapResult RunLap(const Server& screen, const Grid& grid, int motions, Pace pace, int rateHz)
{
    TypeKey(screen, XK_0 + static_cast<KeySym>(++lapsRun % 10));
    Park(screen);
    SleepMs(200);

    Lap lap;
    const RowReader reader{screen.display, screen.root, grid};
    lap.before = reader.Centres(motions - 1);
    lap.sent.assign(static_cast<std::size_t>(motions), 0);
    lap.seen.assign(static_cast<std::size_t>(motions), 0);
    const Nanoseconds pollPeriod = pace == Pace::Rate ? 100'000 : 250'000;
    std::thread watcher(WatchLap, std::ref(lap), std::cref(grid), pollPeriod);
    SleepMs(20);

    const Nanoseconds start = Now();
    const Nanoseconds period = 1'000'000'000 / rateHz;
    for (int spot = 0; spot < motions; ++spot) {
        if (pace == Pace::Rate)
            SleepUntil(start + spot * period);
        lap.sent[static_cast<std::size_t>(spot)] = Now();
        XTestFakeMotionEvent(screen.display, screen.number, grid.X(spot), grid.Y(spot), CurrentTime);
        if (pace == Pace::Rate)
            XFlush(screen.display);
        else
            XSync(screen.display, False);
        lap.sentCount.store(spot + 1, std::memory_order_release);
    }
    lap.sendingDone = true;
    const Nanoseconds sendingEnded = Now();
    watcher.join();

    // The count comes from every row read once more: the watcher may have skipped some.
    LapResult result;
    result.motions = motions;
    result.firstSent = lap.sent.front();
    result.sendingSeconds = static_cast<double>(sendingEnded - result.firstSent) / 1e9;
    for (int row = 0; row <= grid.Row(motions - 1); ++row)
        reader.Read(row, 0, motions - 1, lap.before, [&result](int, Nanoseconds) { ++result.painted; });
    for (int spot = 0; spot < motions; ++spot) {
        const Nanoseconds seen = lap.seen[static_cast<std::size_t>(spot)];
        if (seen == 0)
            continue;
        result.lastSeen = std::max(result.lastSeen, seen);
        result.latencies.push_back(seen - lap.sent[static_cast<std::size_t>(spot)]);
    }
    return result;
}

struct PhaseResult {
    int motions = 0;
    int painted = 0;
    double seconds = 0;
    double sendingSeconds = 0;
    std::vector<Nanoseconds> latencies;
};

PhaseResult RunPhase(const Server& screen, const Grid& grid, int motions, Pace pace, int rateHz)
{
    PhaseResult phase;
    while (phase.motions < motions) {
        const LapResult lap = RunLap(screen, grid, std::min(grid.Count(), motions - phase.motions), pace, rateHz);
        phase.motions += lap.motions;
        phase.painted += lap.painted;
        phase.sendingSeconds += lap.sendingSeconds;
        if (lap.painted > 0)
            phase.seconds += static_cast<double>(lap.lastSeen - lap.firstSent) / 1e9;
        phase.latencies.insert(phase.latencies.end(), lap.latencies.begin(), lap.latencies.end());
    }
    return phase;
}

double PercentileUs(std::vector<Nanoseconds> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return static_cast<double>(values[at]) / 1e3;
}

void Report(const char* name, const PhaseResult& phase)
{
    std::printf("%s.motions %d\n", name, phase.motions);
    std::printf("%s.motions_per_s %.0f\n", name, phase.motions / phase.sendingSeconds);
    std::printf("%s.painted %d\n", name, phase.painted);
    std::printf("%s.stamps_per_s %.0f\n", name, phase.seconds > 0 ? phase.painted / phase.seconds : 0.0);
    std::printf("%s.latency_p50_us %.0f\n", name, PercentileUs(phase.latencies, 0.50));
    std::printf("%s.latency_p99_us %.0f\n", name, PercentileUs(phase.latencies, 0.99));
    std::printf("%s.latency_max_us %.0f\n", name, PercentileUs(phase.latencies, 1.0));
}

// The press paints a first stamp at the parking spot once the program takes input; the
// button stays held. START counts from 1, for the message.
void PressWhenTakingInput(const Server& screen, int start)
{
    Park(screen);
    const unsigned long background = PixelAt(screen, screen.width - 8, screen.height - 8);
    SleepMs(100);
    XTestFakeButtonEvent(screen.display, 1, True, CurrentTime);
    XSync(screen.display, False);
    const Nanoseconds readyBy = Now() + Nanoseconds{30'000'000'000};
    while (PixelAt(screen, screen.width - 8, screen.height - 8) == background) {
        if (Now() > readyBy)
            Fail(("the program painted nothing within 30 s of the press, at start " + std::to_string(start)).c_str());
        SleepMs(10);
    }
}

// Releases the button and types Escape; the exit code.
int EndProgram(const Server& screen, pid_t child)
{
    XTestFakeButtonEvent(screen.display, 1, False, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(screen.display, XK_Escape);
    XTestFakeKeyEvent(screen.display, escape, True, CurrentTime);
    XTestFakeKeyEvent(screen.display, escape, False, CurrentTime);
    XSync(screen.display, False);
    return WaitForExit(child, 20);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--" && i + 1 < argc) {
            options.command = argv + i + 1;
            return options;
        }
        if (i + 1 >= argc)
            break;
        if (option == "--rate")
            options.rateHz = std::atoi(argv[++i]);
        else if (option == "--rate-motions")
            options.rateMotions = std::atoi(argv[++i]);
        else if (option == "--flood-laps")
            options.floodLaps = std::atoi(argv[++i]);
        else if (option == "--starts")
            options.starts = std::atoi(argv[++i]);
        else if (option == "--program-display")
            options.programDisplay = argv[++i];
        else
            break;
    }
    std::fprintf(stderr, "usage: stamp_flood [--rate HZ] [--rate-motions N] [--flood-laps N] [--starts N]"
                         " [--program-display DISPLAY] -- COMMAND [ARGUMENTS...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    // The watcher of each lap has a connection of its own, on a thread of its own.
    XInitThreads();
    if (options.rateHz <= 0 || options.rateMotions <= 0 || options.floodLaps <= 0 || options.starts <= 0)
        Fail("the rate, the motions, the laps and the starts must be positive");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the X display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        Fail("the X server has no XTest");
    XSetErrorHandler(IgnoreError);
    const Server screen(display);
    Display* programDisplay = options.programDisplay ? XOpenDisplay(options.programDisplay) : display;
    if (!programDisplay)
        Fail("cannot open the program's display");
    const Grid grid(screen.width, screen.height);
    std::printf("screen %dx%dx%d\n", screen.width, screen.height, screen.depth);
    std::printf("spots_per_lap %d\n", grid.Count());

    // The first start finds cold caches (and, under Wine, no running desktop process); the
    // ones after it show what a start costs when the program was run a moment before.
    pid_t child = 0;
    std::vector<Nanoseconds> starts;
    for (int run = 0; run < options.starts; ++run) {
        FillBackground(screen);
        starts.push_back(LaunchAndWaitForWindow(programDisplay, options.programDisplay, options.command, child));
        PressWhenTakingInput(screen, run + 1);
        if (run + 1 < options.starts && EndProgram(screen, child) != 0)
            Fail("an earlier start did not end with exit code 0 on Escape");
    }
    std::printf("start.first_ms %.1f\n", static_cast<double>(starts.front()) / 1e6);
    std::printf("start.later_median_ms %.1f\n",
                starts.size() > 1 ? PercentileUs({starts.begin() + 1, starts.end()}, 0.5) / 1e3 : -1.0);

    const double cpuBefore = CpuSeconds(child);
    const PhaseResult rate = RunPhase(screen, grid, options.rateMotions, Pace::Rate, options.rateHz);
    const double cpuSpent = CpuSeconds(child) - cpuBefore;
    std::printf("rate_hz %d\n", options.rateHz);
    Report("rate", rate);
    // The program's own processor time for each stamp it painted at that pace (Wine's server
    // and the X server not included).
    std::printf("rate.cpu_us_per_stamp %.0f\n", rate.painted > 0 ? cpuSpent * 1e6 / rate.painted : -1.0);
    const PhaseResult flood = RunPhase(screen, grid, options.floodLaps * grid.Count(), Pace::Flood, options.rateHz);
    Report("flood", flood);
    // Then paced rates between those two, to find where each build paints the most stamps.
    int stamps = rate.painted + flood.painted;
    for (const int hz : rampRates) {
        const PhaseResult step = RunPhase(screen, grid, hz * 2 / 5, Pace::Rate, hz); // 0.4 s each
        Report(("ramp" + std::to_string(hz)).c_str(), step);
        stamps += step.painted;
    }
    // The footprint is taken after at least 10,000 stamps: a slow build gets more motions.
    while (stamps < 10'000) {
        const int painted = RunPhase(screen, grid, (10'000 - stamps) * 5 / 4, Pace::Rate, options.rateHz).painted;
        if (painted == 0)
            Fail("the program stopped painting");
        stamps += painted;
    }
    Park(screen);
    SleepMs(200);
    std::printf("rss_after_stamps %d\n", stamps);
    std::printf("rss_kb %ld\n", ResidentKilobytes(child));

    std::printf("exit_code %d\n", EndProgram(screen, child));
    if (programDisplay != display)
        XCloseDisplay(programDisplay);
    XCloseDisplay(display);
    return 0;
}
