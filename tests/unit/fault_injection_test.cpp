// Every failable platform call that a scenario reaches, failed in turn: on every occurrence,
// and where the call repeats, on each occurrence alone. The calls come from what a clean run
// of the scenario asked, so a call the program starts to use is failed without a list to
// edit. Whatever fails, the program ends on Escape, sprays the color of its current slot,
// holds no more objects than the clean run at the same moment, and keeps the settings file.
#include "program_harness.h"
#include "settings_bytes.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
using harness::ProgramTest;
using headless::escape;
using platform::ObjectKind;
using settings_bytes::settingsFile;
using settings_bytes::backupFile;

namespace {

constexpr COLORREF chosen = RGB(0x12, 0x9A, 0x56);

// The file a scenario may start from: slot 1 current, and bytes past its end so that a
// rewrite always shows.
std::vector<std::uint8_t> StartingFile()
{
    return settings_bytes::WithTrailingBytes(settings_bytes::Encode({.currentSlot = 1}));
}

using Input = void (*)();

struct Scenario {
    const char* name;
    headless::Machine machine;
    bool fromFile;
    std::vector<Input> inputs; // each one event, checked once the program has handled it
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const Scenario scenarios[] = {
    {"StartUp", {}, false, {}},
    // A stamp at the press, one for the motion and one for the timer's tick.
    {"Stroke",
     {},
     false,
     {[] { headless::MoveTo(100, 80); }, [] { headless::Press(1); }, [] { headless::MoveTo(104, 83); },
      [] { headless::Advance(150); }, [] { headless::Release(1); }}},
    {"CursorAt16Bits", {.bitsPerPixel = 16}, false, {[] { headless::Wheel(120); }, [] { headless::Type('h'); }}},
    {"CursorAt24Bits", {.bitsPerPixel = 24}, false, {[] { headless::Wheel(120); }, [] { headless::Type('h'); }}},
    {"CursorAt32Bits", {.bitsPerPixel = 32}, false, {[] { headless::Wheel(120); }, [] { headless::Type('h'); }}},
    {"Dialog",
     {},
     false,
     {[] { headless::Press(3); }, [] { headless::DialogMoveTo(0, 0); }, [] { headless::DialogAccept(chosen); },
      [] { headless::Release(3); }, [] { headless::Press(3); }, [] { headless::DialogCancel(); },
      [] { headless::Release(3); }}},
    {"Save", {}, true, {[] { headless::Wheel(120); }, [] { headless::Type('s'); }}},
    // Where the system composes: the copy of the desktop, the stroke and the dialog on it, and
    // the cursor as the system's own calls take it, at 16 bits of 5-5-5.
    {"ComposedStroke",
     headless::Windows7(true),
     false,
     {[] { headless::MoveTo(100, 80); }, [] { headless::Press(1); }, [] { headless::MoveTo(104, 83); },
      [] { headless::Advance(150); }, [] { headless::Release(1); }}},
    {"ComposedDialog",
     headless::Windows10(),
     false,
     {[] { headless::Press(3); }, [] { headless::Expose({0, 0, 100, 100}); }, [] { headless::DialogAccept(chosen); },
      [] { headless::Release(3); }, [] { headless::Expose({0, 0, 640, 480}); }}},
    {"SystemCursorAt16BitsOf555",
     headless::Windows10({.width = 160, .height = 120, .bitsPerPixel = 16, .fiveFiveFive = true}),
     false,
     {[] { headless::Wheel(120); }, [] { headless::Type('h'); }}},
};

// A release that fails leaves its object alive, a screen context that stays keeps the
// palette selected into it, and so does one whose palette could not be selected back out:
// those are the platform's, not leaks.
struct Release {
    const char* call;
    std::vector<ObjectKind> kinds;
};
const Release releases[] = {{"ReleaseDC", {ObjectKind::DeviceContext, ObjectKind::Palette}},
                            {"SelectPalette", {ObjectKind::Palette}},
                            {"DestroyCursor", {ObjectKind::Cursor}}};

// How often the armed failure has struck so far.
int TimesFailed(const platform::FailureRule& rule)
{
    const int asked = platform::TimesAsked(rule.call);
    return rule.occurrence == 0 ? asked : asked >= rule.occurrence ? 1 : 0;
}

// The objects a failed release may have left, by kind.
headless::ObjectCounts LeftByFailedReleases(const std::optional<platform::FailureRule>& failure)
{
    headless::ObjectCounts left{};
    if (!failure)
        return left;
    for (const Release& release : releases)
        if (failure->call == release.call)
            for (ObjectKind kind : release.kinds)
                left[static_cast<std::size_t>(kind)] = TimesFailed(*failure);
    return left;
}

// Once a selection has gone through, the color sprayed is that of the current slot.
void ExpectTheColorOfTheCurrentSlot()
{
    const std::int32_t slot = appState.currentSlot, last = appState.slotCount - 1;
    if (!appState.slots || slot < 0 || slot > last || (slot == last && appState.customSlotFilled != 1))
        return;
    EXPECT_EQ(appState.currentColor, appState.slots[slot]) << "slot " << slot;
}

// The file that a save at the exit writes from the state as it is now.
std::vector<std::uint8_t> FileOfTheState()
{
    settings_bytes::Settings settings{.currentSlot = static_cast<std::uint8_t>(appState.currentSlot),
                                      .mirrorCursor = static_cast<std::uint8_t>(appState.mirrorCursor),
                                      .muted = static_cast<std::uint8_t>(appState.muted),
                                      .nozzleSize = static_cast<std::uint8_t>(appState.nozzleSize),
                                      .customSlotFilled = static_cast<std::uint8_t>(appState.customSlotFilled),
                                      .slots = {appState.slots, appState.slots + appState.slotCount}};
    std::copy(std::begin(appState.customColors), std::end(appState.customColors), settings.customColors.begin());
    return settings_bytes::Encode(settings);
}

// What one run showed at its checks.
struct Observed {
    headless::Outcome outcome;
    std::vector<headless::ObjectCounts> live;
    std::vector<headless::ObjectCounts> leftByFailedReleases;
    std::optional<std::vector<std::uint8_t>> saving; // what the exit is about to write, if it saves
    std::vector<std::string> asked;
    std::vector<int> timesAsked;
    int checksNotReached = 0;
};

class FailedCall : public ProgramTest, public ::testing::WithParamInterface<Scenario> {
protected:
    Observed RunScenario(const std::optional<platform::FailureRule>& failure)
    {
        const Scenario& scenario = GetParam();
        UseMachine(scenario.machine);
        std::filesystem::remove(settingsFile);
        std::filesystem::remove(backupFile);
        if (scenario.fromFile)
            harness::WriteBytes(settingsFile, StartingFile());

        Observed run;
        const auto check = [&run, failure] {
            ExpectTheColorOfTheCurrentSlot();
            run.live.push_back(headless::LiveCounts());
            run.leftByFailedReleases.push_back(LeftByFailedReleases(failure));
        };
        headless::Call(check);
        for (Input input : scenario.inputs) {
            input();
            headless::Call(check);
        }
        headless::Call([&run] {
            if (appState.saveOnExit == 1)
                run.saving = FileOfTheState();
        });
        headless::Type(escape);

        if (failure)
            headless::FailCalls({*failure});
        run.outcome = harness::RunProgram();
        // A failed start-up step may rightly end the run before its checks.
        run.checksNotReached = headless::TakeChecksNotRun();
        run.asked = platform::CallsAsked();
        for (const std::string& call : run.asked)
            run.timesAsked.push_back(platform::TimesAsked(call));
        return run;
    }

    // What lies at "settings.dat" after the run is what was there before or the whole file
    // the exit meant to write; a file that failed to load and was saved over is kept aside
    // whole; nothing else is left, no temporary file.
    void ExpectTheFileKept(const Observed& run)
    {
        const bool exists = std::filesystem::exists(settingsFile);
        const std::vector<std::uint8_t> bytes = exists ? harness::ReadBytes(settingsFile) : std::vector<std::uint8_t>{};
        const bool keptAside = std::filesystem::exists(backupFile);
        const bool old = GetParam().fromFile ? exists && bytes == StartingFile() : !exists;
        const bool written = exists && run.saving && bytes == *run.saving;
        EXPECT_TRUE(old || written) << (exists ? ::testing::PrintToString(bytes) : "no file");
        if (keptAside) {
            EXPECT_EQ(harness::ReadBytes(backupFile), StartingFile());
        }
        std::vector<std::string> expected;
        if (exists)
            expected.push_back(settingsFile);
        if (keptAside && GetParam().fromFile)
            expected.push_back(backupFile);
        EXPECT_EQ(harness::DirectoryEntries(), expected);
    }
};

TEST_P(FailedCall, EndsOnEscapeConsistentWithNoObjectLeftAndTheFileKept)
{
    const Observed clean = RunScenario(std::nullopt);
    ASSERT_TRUE(clean.outcome.ended);
    ASSERT_EQ(clean.checksNotReached, 0) << "every check was reached";
    ASSERT_EQ(clean.live.size(), GetParam().inputs.size() + 1);
    ExpectTheFileKept(clean);

    for (std::size_t c = 0; c < clean.asked.size(); ++c) {
        // Every occurrence at once, then each alone where there are several.
        std::vector<int> occurrences{0};
        for (int n = 1; clean.timesAsked[c] > 1 && n <= clean.timesAsked[c]; ++n)
            occurrences.push_back(n);
        for (const int occurrence : occurrences) {
            const platform::FailureRule failure{clean.asked[c], occurrence};
            SCOPED_TRACE(failure.call + (occurrence == 0 ? " failing every time" : " failing at call " + std::to_string(occurrence)));
            const Observed run = RunScenario(failure);
            EXPECT_TRUE(run.outcome.ended);
            ASSERT_LE(run.live.size(), clean.live.size());
            for (std::size_t i = 0; i < run.live.size(); ++i)
                for (std::size_t kind = 0; kind < run.live[i].size(); ++kind)
                    EXPECT_LE(run.live[i][kind], clean.live[i][kind] + run.leftByFailedReleases[i][kind])
                        << "objects of kind " << kind << " at check " << i;
            ExpectTheFileKept(run);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FailedCall, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
