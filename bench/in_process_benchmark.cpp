// The program's own operations on the headless machine, each as the program calls it: a nozzle
// stamp for each size at 32 and 16 bits per pixel (load, convert, tint, blend and release, as
// every stamp of a stroke does), the spray-can cursor, the settings file, and the color
// dialog's full-screen snapshot and its restore. Each reports the heap allocations it makes.
// The calls are not watched for injected failures, as in the shipping build.
#include "app/app_state.h"
#include "colors/settings_file.h"
#include "cursor/spray_cursor.h"
#include "headless.h"
#include "spray/nozzle_stamp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>

namespace {

std::size_t heapAllocations = 0;

} // namespace

// Every allocation of the program and the layer goes through here, so it can be counted.
// Kept out of line: inlined into a caller, GCC takes the pair for a mismatched malloc and delete.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++heapAllocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Runs the measured loop once the program waits for input, as the program's own calls run:
// the pointer moves only then. The stand-in entry waits once.
void RunOnMachine(const headless::Machine& machine, const std::function<void()>& body)
{
    headless::Reset(machine);
    // As the shipping build runs: no call is watched for a test to fail.
    platform::WatchCalls(false);
    appState = AppState{};
    appState.instance = GetModuleHandleA(nullptr);
    headless::FillScreen(RGB(40, 90, 160));
    headless::MoveTo(machine.width / 2, machine.height / 2);
    headless::Call(body);
    headless::Run([] {
        MSG message;
        GetMessageA(&message, nullptr, 0, 0);
        return 0;
    });
}

void CountAllocations(benchmark::State& state, std::size_t before)
{
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(heapAllocations - before), benchmark::Counter::kAvgIterations);
}

void Stamp(benchmark::State& state)
{
    RunOnMachine({.bitsPerPixel = static_cast<int>(state.range(0))}, [&state] {
        appState.nozzleSize = static_cast<std::int32_t>(state.range(1));
        appState.currentColor = RGB(250, 120, 30);
        HDC screen = GetDC(nullptr);
        SprayStamp(screen); // warm: the layer keeps its records from the first stamp on
        const std::size_t before = heapAllocations;
        for (auto _ : state)
            benchmark::DoNotOptimize(SprayStamp(screen));
        CountAllocations(state, before);
        ReleaseDC(nullptr, screen);
    });
}
BENCHMARK(Stamp)->ArgNames({"bits", "size"})->ArgsProduct({{32, 16}, {13, 19, 25, 32}});

// Each build installs its cursor and destroys the one it replaces, as a color change does.
void BuildCursor(benchmark::State& state)
{
    RunOnMachine({.bitsPerPixel = static_cast<int>(state.range(0))}, [&state] {
        appState.mirrorCursor = 1;
        BuildSprayCursor(RGB(250, 120, 30));
        const std::size_t before = heapAllocations;
        for (auto _ : state)
            benchmark::DoNotOptimize(BuildSprayCursor(RGB(250, 120, 30)));
        CountAllocations(state, before);
    });
}
BENCHMARK(BuildCursor)->Name("BuildSprayCursor")->ArgName("bits")->Arg(32)->Arg(16);

// The settings file in a directory of its own, with the default ring of 11 slots.
struct SettingsDirectory {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "zorbatik-bench-settings";

    SettingsDirectory()
    {
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    ~SettingsDirectory()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }
};

void Load(benchmark::State& state)
{
    const SettingsDirectory scratch;
    RunOnMachine({}, [&state] {
        ApplyDefaultSettings();
        SaveSettings();
        const std::size_t before = heapAllocations;
        for (auto _ : state) {
            benchmark::DoNotOptimize(LoadSettings());
            delete[] appState.slots;
        }
        CountAllocations(state, before);
        appState.slots = nullptr;
    });
}
BENCHMARK(Load)->Name("LoadSettings");

// A save releases the ring, as it does on the way out; the ring is filled again each time.
void Save(benchmark::State& state)
{
    const SettingsDirectory scratch;
    RunOnMachine({}, [&state] {
        const std::size_t before = heapAllocations;
        for (auto _ : state) {
            ApplyDefaultSettings();
            benchmark::DoNotOptimize(SaveSettings());
        }
        CountAllocations(state, before);
    });
}
BENCHMARK(Save)->Name("SaveSettings");

constexpr headless::Machine fullHd(int bitsPerPixel) { return {.width = 1920, .height = 1080, .bitsPerPixel = bitsPerPixel}; }

// The color dialog's snapshot: a context and a bitmap the size of the screen, the screen
// copied in, and both released once the dialog has closed.
void Snapshot(benchmark::State& state)
{
    RunOnMachine(fullHd(static_cast<int>(state.range(0))), [&state] {
        const std::size_t before = heapAllocations;
        for (auto _ : state) {
            HDC screen = GetDC(nullptr);
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, 1920, 1080);
            SelectObject(memory, bitmap);
            benchmark::DoNotOptimize(BitBlt(memory, 0, 0, 1920, 1080, screen, 0, 0, SRCCOPY));
            ReleaseDC(nullptr, screen);
            DeleteDC(memory);
            DeleteObject(bitmap);
        }
        CountAllocations(state, before);
    });
}
BENCHMARK(Snapshot)->Name("Snapshot1920x1080")->ArgName("bits")->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

// Its restore: the whole snapshot copied back onto the screen, as a full repaint does.
void Restore(benchmark::State& state)
{
    RunOnMachine(fullHd(static_cast<int>(state.range(0))), [&state] {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 1920, 1080);
        SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, 1920, 1080, screen, 0, 0, SRCCOPY);
        const std::size_t before = heapAllocations;
        for (auto _ : state)
            benchmark::DoNotOptimize(BitBlt(screen, 0, 0, 1920, 1080, memory, 0, 0, SRCCOPY));
        CountAllocations(state, before);
        ReleaseDC(nullptr, screen);
        DeleteDC(memory);
        DeleteObject(bitmap);
    });
}
BENCHMARK(Restore)->Name("Restore1920x1080")->ArgName("bits")->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
