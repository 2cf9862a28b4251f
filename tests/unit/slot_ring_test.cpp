// The ring of color slots: the wheel, the digit keys and "l" over rings that settings files
// bring, and storing and selecting by index.
#include "program_harness.h"
#include "settings_bytes.h"

#include "colors/slot_ring.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>
using harness::ProgramTest;
using headless::escape;
using settings_bytes::Encode;
using settings_bytes::Settings;
using settings_bytes::settingsFile;

namespace {

constexpr COLORREF customColor = 0x00563412; // what the dialog left in the custom slot
constexpr COLORREF storedColor = 0x00ABCDEF;
constexpr int longPress = 17; // key-downs past the threshold of the default repeat speed, 16

// A color that names its slot in the rings other than the defaults.
constexpr COLORREF Numbered(int slot) { return 0x00302010 + 0x00010101 * static_cast<COLORREF>(slot); }

// Eleven slots are the defaults with a color of the dialog's in the custom slot.
std::vector<COLORREF> Ring(int count)
{
    std::vector<COLORREF> slots;
    if (count == 11) {
        slots.assign(settings_bytes::defaultSlots.begin(), settings_bytes::defaultSlots.end());
        slots[10] = customColor;
        return slots;
    }
    for (int i = 0; i < count; ++i)
        slots.push_back(Numbered(i));
    return slots;
}

Settings RingFile(int count, std::uint8_t currentSlot, std::uint8_t customSlotFilled)
{
    return {.currentSlot = currentSlot, .customSlotFilled = customSlotFilled, .slots = Ring(count)};
}

// The ring as the program holds it, and how many cursors it has built so far.
struct Seen {
    std::int32_t slot = -1;
    COLORREF color = 0;
    std::int32_t filled = -1;
    std::int32_t repeatCount = -1;
    int installs = -1;
    std::vector<COLORREF> slots;
};

Seen Look()
{
    return {appState.currentSlot,
            appState.currentColor,
            appState.customSlotFilled,
            appState.digitRepeatCount,
            headless::Cursor().installs,
            {appState.slots, appState.slots + appState.slotCount}};
}

// A key held for `downs` key-down messages, the press and its repeats, then released.
void Hold(unsigned key, int downs)
{
    for (int i = 0; i < downs; ++i)
        headless::KeyDown(key);
    headless::KeyUp(key);
}

void Tap(unsigned key) { Hold(key, 1); }

// Rows print as their names in test listings.
template <typename Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class SlotRing : public ProgramTest {
protected:
    // Starts on the ring of a file, plays the input and looks at the ring once it is handled.
    static Seen Play(const std::vector<std::uint8_t>& file, const std::function<void()>& input)
    {
        harness::WriteBytes(settingsFile, file);
        input();
        Seen seen;
        headless::Call([&seen] { seen = Look(); });
        const headless::Outcome outcome = harness::RunProgram();
        EXPECT_FALSE(outcome.ended);
        return seen;
    }
};

// From the ring of a file: the input, and the slot, color and cursor count after it. The
// creation row selects the file's current slot first, with one cursor when it goes through.
struct RingCase {
    const char* name;
    int count;
    std::uint8_t currentSlot;
    std::uint8_t customSlotFilled;
    void (*input)();
    std::int32_t slot;
    COLORREF color;
    int installs;
    std::int32_t storedInto = -1; // a slot that now holds the color of the file's current slot
};

const RingCase ringCases[] = {
    {"WheelForwardFromNinePassesTheUnfilledCustomSlot", 11, 9, 0, [] { headless::Wheel(120); }, 0, 0x000000, 2},
    {"WheelBackFromZeroPassesTheUnfilledCustomSlot", 11, 0, 0, [] { headless::Wheel(-120); }, 9, 0x808080, 2},
    {"WheelOfTwoNotchesMovesOneSlot", 11, 0, 0, [] { headless::Wheel(240); }, 1, 0x0000FF, 2},
    {"WheelDeltaZeroDoesNothing", 11, 4, 0, [] { headless::Wheel(0); }, 4, 0x002850, 1},
    // Slot 1 becomes current though its cursor cannot be made; the step goes on to slot 2.
    {"WheelPassesASlotWhoseCursorFailsToBuild", 11, 0, 0,
     [] {
         headless::Call([] { headless::FailCalls({{"CreateIconIndirect", 1}}); });
         headless::Wheel(120);
     },
     2, 0x008000, 3},
    {"ShortPressOfFourSelectsFour", 11, 0, 0, [] { Tap('4'); }, 4, 0x002850, 2},
    {"LWithTheCustomSlotUnfilledDoesNothing", 11, 4, 0, [] { headless::Type('l'); }, 4, 0x002850, 1},
    {"CustomByteTwoCountsAsUnfilled", 11, 9, 2,
     [] {
         headless::Type('l');
         headless::Wheel(120);
     },
     0, 0x000000, 2},
    {"LSelectsTheFilledCustomSlot", 11, 4, 1, [] { headless::Type('l'); }, 10, customColor, 2},
    {"WheelForwardFromNineReachesTheFilledCustomSlot", 11, 9, 1, [] { headless::Wheel(120); }, 10, customColor, 2},
    {"WheelForwardFromTheFilledCustomSlotWraps", 11, 10, 1, [] { headless::Wheel(120); }, 0, 0x000000, 2},
    {"WheelBackFromZeroReachesTheFilledCustomSlot", 11, 0, 1, [] { headless::Wheel(-120); }, 10, customColor, 2},
    {"SlotTwentyIsNotSelectedAtCreation", 11, 20, 0, [] {}, 20, 0x000000, 0},
    {"SlotTwentyForwardPassesTheUnfilledCustomSlot", 11, 20, 0, [] { headless::Wheel(120); }, 0, 0x000000, 1},
    {"SlotTwentyForwardReachesTheFilledCustomSlot", 11, 20, 1, [] { headless::Wheel(120); }, 10, customColor, 1},
    {"SlotTwentyBackReachesEight", 11, 20, 0, [] { headless::Wheel(-120); }, 8, 0xFFFFFF, 1},
    {"RingOfOneUnfilledNeverSelects", 1, 0, 0,
     [] {
         headless::Wheel(120);
         headless::Wheel(-120);
         headless::Type('l');
         Tap('0');
     },
     0, 0x000000, 0},
    {"RingOfOneFilledReselectsItsSlot", 1, 0, 1,
     [] {
         headless::Wheel(120);
         headless::Wheel(-120);
     },
     0, Numbered(0), 3},
    {"RingOfFiveShortFourNeedsTheCustomSlotFilled", 5, 1, 0, [] { Tap('4'); }, 1, Numbered(1), 1},
    {"RingOfFiveShortFourSelectsTheFilledCustomSlot", 5, 1, 1, [] { Tap('4'); }, 4, Numbered(4), 2},
    {"RingOfFiveLongFourStoresWithoutFilling", 5, 1, 0, [] { Hold('4', longPress); }, 1, Numbered(1), 1, 4},
    {"RingOfFiveHigherDigitsDoNothing", 5, 1, 0,
     [] {
         for (unsigned key = '5'; key <= '9'; ++key) {
             Tap(key);
             Hold(key, longPress);
         }
     },
     1, Numbered(1), 1},
};

class RingCaseTest : public SlotRing, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingCaseTest, EndsOnItsSlotWithACursorPerSelectionThatWentThrough)
{
    const RingCase& row = GetParam();
    const Settings file = RingFile(row.count, row.currentSlot, row.customSlotFilled);
    const Seen seen = Play(Encode(file), row.input);
    EXPECT_EQ(seen.slot, row.slot);
    EXPECT_EQ(seen.color, row.color);
    EXPECT_EQ(seen.installs, row.installs);
    EXPECT_EQ(seen.filled, row.customSlotFilled);
    EXPECT_EQ(seen.repeatCount, 0);
    std::vector<COLORREF> slots = file.slots;
    if (row.storedInto >= 0)
        slots[static_cast<std::size_t>(row.storedInto)] = slots[row.currentSlot];
    EXPECT_EQ(seen.slots, slots);
}

INSTANTIATE_TEST_SUITE_P(Rings, RingCaseTest, ::testing::ValuesIn(ringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A digit held past the threshold of the repeat speed stores the current color into its slot
// without selecting; the release selects the slot.
struct HoldCase {
    int speed;
    int downs;
    bool stores;
};

constexpr HoldCase holdCases[] = {
    {31, 16, false}, {31, 17, true}, {15, 33, false}, {15, 34, true},
    {1, 500, false}, {1, 501, true}, {0, 500, false}, {0, 501, true},
};

void PrintTo(const HoldCase& row, std::ostream* out)
{
    *out << "speed " << row.speed << ", " << row.downs << " key-downs";
}

class HoldTest : public SlotRing, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, StoresOnlyPastTheThresholdAndTheReleaseSelects)
{
    const HoldCase& row = GetParam();
    UseMachine({.keyboardSpeed = row.speed});
    harness::WriteBytes(settingsFile, Encode(RingFile(11, 1, 0))); // slot 1, pure red
    const COLORREF slotThree = row.stores ? 0x0000FF : 0x800000;
    for (int i = 0; i < row.downs; ++i)
        headless::KeyDown('3', '3');
    Seen held;
    headless::Call([&held] { held = Look(); });
    headless::KeyUp('3');
    Seen released;
    headless::Call([&released] { released = Look(); });
    harness::RunProgram();

    EXPECT_EQ(held.repeatCount, row.downs);
    EXPECT_EQ(held.slot, 1);
    EXPECT_EQ(held.color, 0x0000FFu);
    EXPECT_EQ(held.installs, 1);
    EXPECT_EQ(held.slots.at(3), slotThree);
    EXPECT_EQ(released.repeatCount, 0);
    EXPECT_EQ(released.slot, 3);
    EXPECT_EQ(released.color, slotThree);
    EXPECT_EQ(released.installs, 2);
}

INSTANTIATE_TEST_SUITE_P(Speeds, HoldTest, ::testing::ValuesIn(holdCases), [](const auto& info) {
    return "Speed" + std::to_string(info.param.speed) + "Downs" + std::to_string(info.param.downs);
});

TEST_F(SlotRing, OneCounterServesEveryDigitAndAnyDigitReleaseResetsIt)
{
    harness::WriteBytes(settingsFile, Encode(RingFile(11, 1, 0))); // slot 1, pure red
    for (int i = 0; i < 10; ++i)
        headless::KeyDown('3');
    for (int i = 0; i < 6; ++i)
        headless::KeyDown('5');
    Seen atThreshold;
    headless::Call([&atThreshold] { atThreshold = Look(); });
    headless::KeyDown('5');
    Seen pastIt;
    headless::Call([&pastIt] { pastIt = Look(); });
    headless::KeyUp('5');
    Seen fiveReleased;
    headless::Call([&fiveReleased] { fiveReleased = Look(); });
    headless::KeyUp('3');
    Seen threeReleased;
    headless::Call([&threeReleased] { threeReleased = Look(); });
    harness::RunProgram();

    EXPECT_EQ(atThreshold.repeatCount, 16);
    EXPECT_EQ(atThreshold.slots, Ring(11));
    EXPECT_EQ(pastIt.repeatCount, 17);
    EXPECT_EQ(pastIt.slots.at(5), 0x0000FFu);
    EXPECT_EQ(pastIt.slots.at(3), 0x800000u);
    EXPECT_EQ(fiveReleased.repeatCount, 0);
    EXPECT_EQ(fiveReleased.slot, 5);
    EXPECT_EQ(fiveReleased.color, 0x0000FFu);
    EXPECT_EQ(threeReleased.slot, 3);
    EXPECT_EQ(threeReleased.color, 0x800000u);
    EXPECT_EQ(threeReleased.installs, 3);
}

// Keys that are not digit keys, held long and released while a digit is down: they neither
// store nor select, and the digit's count goes on from where it was.
struct OtherKey {
    const char* name;
    unsigned key;
};

constexpr OtherKey otherKeys[] = {
    {"Keypad0", 0x60}, {"Keypad1", 0x61}, {"Keypad2", 0x62}, {"Keypad3", 0x63}, {"Keypad4", 0x64},
    {"Keypad5", 0x65}, {"Keypad6", 0x66}, {"Keypad7", 0x67}, {"Keypad8", 0x68}, {"Keypad9", 0x69},
    {"LetterA", 'A'},  {"LetterI", 'I'},  {"LetterZ", 'Z'},  {"F1", VK_F1},     {"Space", VK_SPACE},
    {"OemPlus", VK_OEM_PLUS},
};

class OtherKeyTest : public SlotRing, public ::testing::WithParamInterface<OtherKey> {};

TEST_P(OtherKeyTest, NeitherStoresNorSelectsAndLeavesTheCountAlone)
{
    harness::WriteBytes(settingsFile, Encode(RingFile(11, 1, 0)));
    for (int i = 0; i < 3; ++i)
        headless::KeyDown('2');
    Hold(GetParam().key, 3 * longPress);
    Seen after;
    headless::Call([&after] { after = Look(); });
    headless::KeyUp('2');
    Seen digitReleased;
    headless::Call([&digitReleased] { digitReleased = Look(); });
    harness::RunProgram();

    EXPECT_EQ(after.repeatCount, 3);
    EXPECT_EQ(after.slot, 1);
    EXPECT_EQ(after.installs, 1);
    EXPECT_EQ(after.slots, Ring(11));
    EXPECT_EQ(digitReleased.slot, 2);
    EXPECT_EQ(digitReleased.installs, 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, OtherKeyTest, ::testing::ValuesIn(otherKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty ring, from a file with no slots or from a failed load: nothing selects, stores or
// divides, and the program runs on and closes as usual.
struct EmptyRing {
    const char* name;
    std::vector<std::uint8_t> file;
};

const EmptyRing emptyRings[] = {
    {"NoSlots", Encode({.slots = {}})},
    {"NoSlotsCustomFilled", Encode({.customSlotFilled = 1, .slots = {}})},
};

class EmptyRingTest : public SlotRing, public ::testing::WithParamInterface<EmptyRing> {};

TEST_P(EmptyRingTest, WheelDigitsAndLChangeNothing)
{
    const EmptyRing& row = GetParam();
    harness::WriteBytes(settingsFile, row.file);
    headless::Wheel(120);
    headless::Wheel(-120);
    Tap('0');
    Hold('0', longPress);
    Tap('9');
    headless::Type('l');
    Seen seen;
    headless::Call([&seen] { seen = Look(); });
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();

    EXPECT_EQ(seen.slot, 0);
    EXPECT_EQ(seen.color, 0x000000u);
    EXPECT_EQ(seen.installs, 0);
    EXPECT_EQ(seen.repeatCount, 0);
    EXPECT_TRUE(seen.slots.empty());
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    // A loaded file is rewritten as it was; a failed load leaves the file alone.
    EXPECT_EQ(harness::ReadBytes(settingsFile), row.file);
}

INSTANTIATE_TEST_SUITE_P(Rings, EmptyRingTest, ::testing::ValuesIn(emptyRings),
                         [](const auto& info) { return std::string(info.param.name); });

// Storing and selecting by index on the defaults, from slot 4 (red 80, green 40).
struct IndexCase {
    const char* name;
    std::uint8_t customSlotFilled;
    bool store; // StoreSlot with storedColor; otherwise SelectSlot
    std::int32_t index;
    std::int32_t result; // of SelectSlot
    std::int32_t slot;
    COLORREF color;
    std::int32_t filledAfter;
    int installs;
    std::int32_t storedInto; // the slot that now holds storedColor, or -1
};

constexpr IndexCase indexCases[] = {
    {"SelectElevenInARingOfEleven", 0, false, 11, 1, 4, 0x002850, 0, 1, -1},
    {"SelectMinusTwo", 0, false, -2, 1, 4, 0x002850, 0, 1, -1},
    {"SelectMinusOneUnfilled", 0, false, -1, 0, 4, 0x002850, 0, 1, -1},
    {"SelectTenUnfilled", 0, false, 10, 0, 4, 0x002850, 0, 1, -1},
    {"SelectMinusOneFilled", 1, false, -1, 1, 10, customColor, 1, 2, -1},
    {"SelectTenFilled", 1, false, 10, 1, 10, customColor, 1, 2, -1},
    {"SelectSeven", 0, false, 7, 1, 7, 0x0080FF, 0, 2, -1},
    {"StoreMinusOneFillsTheCustomSlot", 0, true, -1, 0, 4, 0x002850, 1, 1, 10},
    {"StoreTenByNumberLeavesItUnfilled", 0, true, 10, 0, 4, 0x002850, 0, 1, 10},
    {"StoreIntoTheCurrentSlotKeepsTheColor", 0, true, 4, 0, 4, 0x002850, 0, 1, 4},
    {"StoreElevenIsIgnored", 0, true, 11, 0, 4, 0x002850, 0, 1, -1},
    {"StoreMinusTwoIsIgnored", 0, true, -2, 0, 4, 0x002850, 0, 1, -1},
};

class IndexTest : public SlotRing, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexTest, StoresAndSelectsOnlyInsideTheRing)
{
    const IndexCase& row = GetParam();
    std::int32_t result = -1;
    const Seen seen = Play(Encode(RingFile(11, 4, row.customSlotFilled)), [&row, &result] {
        headless::Call([&row, &result] {
            if (row.store)
                StoreSlot(row.index, storedColor);
            else
                result = SelectSlot(row.index);
        });
    });
    if (!row.store) {
        EXPECT_EQ(result, row.result);
    }
    EXPECT_EQ(seen.slot, row.slot);
    EXPECT_EQ(seen.color, row.color);
    EXPECT_EQ(seen.filled, row.filledAfter);
    EXPECT_EQ(seen.installs, row.installs);
    std::vector<COLORREF> slots = Ring(11);
    if (row.storedInto >= 0)
        slots[static_cast<std::size_t>(row.storedInto)] = storedColor;
    EXPECT_EQ(seen.slots, slots);
}

INSTANTIATE_TEST_SUITE_P(Indices, IndexTest, ::testing::ValuesIn(indexCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
