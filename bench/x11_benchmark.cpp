// The color dialog's snapshot of the whole screen and its restore on a live X server, through
// our layer and its X11 backend as the program calls them, next to the bare X requests that
// move the same pixels: the floor. Needs DISPLAY; bench/run starts a private Xvfb for it.
#include "backend.h"
#include "win32_api.h"
#include "x11/x11.h"

#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

int ScreenWidth() { return DisplayWidth(x11::display, DefaultScreen(x11::display)); }
int ScreenHeight() { return DisplayHeight(x11::display, DefaultScreen(x11::display)); }

// A context and a bitmap the size of the screen, the screen copied in, both released once
// the dialog has closed.
void Snapshot(benchmark::State& state)
{
    const int width = ScreenWidth(), height = ScreenHeight();
    for (auto _ : state) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        SelectObject(memory, bitmap);
        benchmark::DoNotOptimize(BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY));
        ReleaseDC(nullptr, screen);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
}
BENCHMARK(Snapshot)->Unit(benchmark::kMillisecond);

// A snapshot of the whole screen held for the restores, released as the program does.
struct HeldSnapshot {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, ScreenWidth(), ScreenHeight());

    HeldSnapshot()
    {
        SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, ScreenWidth(), ScreenHeight(), screen, 0, 0, SRCCOPY);
    }
    ~HeldSnapshot()
    {
        ReleaseDC(nullptr, screen);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    // The area back onto the screen, and a round trip so that the time covers the server's
    // drawing, not only the sending.
    void Restore(int left, int top, int width, int height) const
    {
        benchmark::DoNotOptimize(BitBlt(screen, left, top, width, height, memory, left, top, SRCCOPY));
        XSync(x11::display, False);
    }
};

// The whole snapshot back onto the screen.
void Restore(benchmark::State& state)
{
    const HeldSnapshot snapshot;
    for (auto _ : state)
        snapshot.Restore(0, 0, ScreenWidth(), ScreenHeight());
}
BENCHMARK(Restore)->Unit(benchmark::kMillisecond);

// What the color dialog's closing repaints: its own area, at 96 and at 192 dots per inch (scale
// 1 or 2), from the snapshot, and a round trip so that the time covers the server's drawing.
void RestoreDialogArea(benchmark::State& state)
{
    const int width = std::min(525 * static_cast<int>(state.range(0)), ScreenWidth());
    const int height = std::min(301 * static_cast<int>(state.range(0)), ScreenHeight());
    const HeldSnapshot snapshot;
    for (auto _ : state)
        snapshot.Restore((ScreenWidth() - width) / 2, (ScreenHeight() - height) / 2, width, height);
}
BENCHMARK(RestoreDialogArea)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The floor: the same pixels through bare requests on a connection of its own.
struct SharedImage {
    Display* display = XOpenDisplay(nullptr);
    XShmSegmentInfo segment{};
    XImage* image = nullptr;

    SharedImage()
    {
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                ZPixmap, nullptr, &segment, static_cast<unsigned>(DisplayWidth(display, screen)),
                                static_cast<unsigned>(DisplayHeight(display, screen)));
        segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        XShmAttach(display, &segment);
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);
    }
    ~SharedImage()
    {
        XShmDetach(display, &segment);
        XSync(display, False);
        shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        XCloseDisplay(display);
    }
    Window Root() const { return DefaultRootWindow(display); }
};

void BareShmGetImage(benchmark::State& state)
{
    SharedImage shared;
    for (auto _ : state)
        benchmark::DoNotOptimize(XShmGetImage(shared.display, shared.Root(), shared.image, 0, 0, AllPlanes));
}
BENCHMARK(BareShmGetImage)->Unit(benchmark::kMillisecond);

void BareGetImage(benchmark::State& state)
{
    SharedImage shared;
    for (auto _ : state) {
        XImage* image = XGetImage(shared.display, shared.Root(), 0, 0, static_cast<unsigned>(shared.image->width),
                                  static_cast<unsigned>(shared.image->height), AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(image);
        XDestroyImage(image);
    }
}
BENCHMARK(BareGetImage)->Unit(benchmark::kMillisecond);

// Writes go through a context that draws over the windows, as the program's do.
GC IncludeInferiorsGc(const SharedImage& shared)
{
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    return XCreateGC(shared.display, shared.Root(), GCSubwindowMode, &values);
}

void BarePutImage(benchmark::State& state)
{
    SharedImage shared;
    GC gc = IncludeInferiorsGc(shared);
    XShmGetImage(shared.display, shared.Root(), shared.image, 0, 0, AllPlanes);
    for (auto _ : state) {
        XPutImage(shared.display, shared.Root(), gc, shared.image, 0, 0, 0, 0, static_cast<unsigned>(shared.image->width),
                  static_cast<unsigned>(shared.image->height));
        XSync(shared.display, False);
    }
    XFreeGC(shared.display, gc);
}
BENCHMARK(BarePutImage)->Unit(benchmark::kMillisecond);

void BareShmPutImage(benchmark::State& state)
{
    SharedImage shared;
    GC gc = IncludeInferiorsGc(shared);
    XShmGetImage(shared.display, shared.Root(), shared.image, 0, 0, AllPlanes);
    for (auto _ : state) {
        XShmPutImage(shared.display, shared.Root(), gc, shared.image, 0, 0, 0, 0,
                     static_cast<unsigned>(shared.image->width), static_cast<unsigned>(shared.image->height), False);
        XSync(shared.display, False);
    }
    XFreeGC(shared.display, gc);
}
BENCHMARK(BareShmPutImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!backend::Start())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("screen %dx%d, %d bits per pixel\n", ScreenWidth(), ScreenHeight(), backend::ScreenBitsPerPixel());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
