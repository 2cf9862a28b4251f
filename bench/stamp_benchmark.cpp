// The cost of one nozzle stamp on the headless screen, for each size at 32 and 16 bits per
// pixel: load, convert, tint, blend and release, as every stamp of a stroke does.
#include "app/app_state.h"
#include "headless.h"
#include "spray/nozzle_stamp.h"

#include <benchmark/benchmark.h>

namespace {

void Stamp(benchmark::State& state)
{
    headless::Reset({.bitsPerPixel = static_cast<int>(state.range(0))});
    appState = AppState{};
    appState.instance = GetModuleHandleA(nullptr);
    appState.nozzleSize = static_cast<std::int32_t>(state.range(1));
    appState.currentColor = RGB(250, 120, 30);
    headless::FillScreen(RGB(40, 90, 160));

    // The pointer moves only while a program waits for input: a stand-in entry waits once,
    // and the stamps run when the machine reaches them, with the pointer in the middle.
    headless::MoveTo(320, 240);
    headless::Call([&state] {
        HDC screen = GetDC(nullptr);
        for (auto _ : state)
            benchmark::DoNotOptimize(SprayStamp(screen));
        ReleaseDC(nullptr, screen);
    });
    headless::Run([] {
        MSG message;
        GetMessageA(&message, nullptr, 0, 0);
        return 0;
    });
}

BENCHMARK(Stamp)->ArgNames({"bits", "size"})->ArgsProduct({{32, 16}, {13, 19, 25, 32}});

} // namespace

BENCHMARK_MAIN();
