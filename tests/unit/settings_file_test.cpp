// "settings.dat": the bytes a save writes, what each kind of file loads as, and saves that fail
// at each step without losing the file that was there before.
#include "program_harness.h"
#include "settings_bytes.h"

#include "colors/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>
using harness::DirectoryEntries;
using harness::ProgramTest;
using headless::escape;
using settings_bytes::Distinctive;
using settings_bytes::Encode;
using settings_bytes::FirstStartFile;
using settings_bytes::FullRing;
using settings_bytes::Settings;
using settings_bytes::ShortByOne;
using settings_bytes::WithTrailingBytes;
using settings_bytes::settingsFile;

namespace {


// What a failed load leaves: the state as the program was loaded.
const Settings nothingLoaded{
    .currentSlot = 0, .mirrorCursor = 0, .muted = 0, .nozzleSize = 0, .customSlotFilled = 0, .slots = {}};

// The fields that the file carries, as the state holds them and as a file gives them.
auto StateFields()
{
    return std::make_tuple(appState.slotCount, appState.currentSlot, appState.mirrorCursor, appState.muted,
                           appState.nozzleSize, appState.customSlotFilled,
                           std::vector<COLORREF>(appState.slots, appState.slots + appState.slotCount),
                           std::vector<COLORREF>(std::begin(appState.customColors), std::end(appState.customColors)));
}

auto Fields(const Settings& settings)
{
    return std::make_tuple(static_cast<std::int32_t>(settings.slots.size()), std::int32_t{settings.currentSlot},
                           std::int32_t{settings.mirrorCursor}, std::int32_t{settings.muted},
                           std::int32_t{settings.nozzleSize}, std::int32_t{settings.customSlotFilled}, settings.slots,
                           std::vector<COLORREF>(settings.customColors.begin(), settings.customColors.end()));
}

// What lies at "settings.dat": nothing, a directory, or a file and its bytes.
struct OnDisk {
    bool exists = false;
    bool directory = false;
    std::vector<std::uint8_t> bytes;
    bool operator==(const OnDisk&) const = default;
};

void PrintTo(const OnDisk& disk, std::ostream* out)
{
    if (!disk.exists)
        *out << "no file";
    else if (disk.directory)
        *out << "a directory";
    else
        *out << "a file of " << disk.bytes.size() << " bytes: " << ::testing::PrintToString(disk.bytes);
}

OnDisk Look()
{
    const bool exists = std::filesystem::exists(settingsFile);
    const bool directory = std::filesystem::is_directory(settingsFile);
    return {exists, directory, exists && !directory ? harness::ReadBytes(settingsFile) : std::vector<std::uint8_t>{}};
}

OnDisk FileOf(const std::vector<std::uint8_t>& bytes) { return {true, false, bytes}; }

int OpenFiles() { return headless::Live(platform::ObjectKind::File); }

// Rows print as their names in test listings.
template <typename Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class SettingsFile : public ProgramTest {};

TEST_F(SettingsFile, AFirstStartSavedWithSWritesTheGoldenBytes)
{
    headless::Type('s');
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(harness::ReadBytes(settingsFile), FirstStartFile());
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{settingsFile});
}

// Only the lower-case letter turns saving on, and nothing turns it off.
struct SaveKeys {
    const char* typed;
    bool saves;
};

constexpr SaveKeys saveKeys[] = {{"", false}, {"S", false}, {"s", true}, {"sS", true}, {"Ss", true}};

void PrintTo(const SaveKeys& row, std::ostream* out) { *out << '"' << row.typed << '"'; }

class SaveKeyTest : public ProgramTest, public ::testing::WithParamInterface<SaveKeys> {};

TEST_P(SaveKeyTest, OnlyLowerCaseSTurnsSavingOn)
{
    for (const char* c = GetParam().typed; *c; ++c)
        headless::Type(*c);
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(Look(), GetParam().saves ? FileOf(FirstStartFile()) : OnDisk{});
}

INSTANTIATE_TEST_SUITE_P(Typed, SaveKeyTest, ::testing::ValuesIn(saveKeys), [](const auto& info) {
    const std::string typed = info.param.typed;
    return typed.empty() ? std::string("Nothing") : "Typed" + typed;
});

TEST_F(SettingsFile, ASaveKeepsTheLowByteOfEachFieldAndNoTopByteOfAColor)
{
    headless::Call([] {
        appState.currentSlot = 0x102;
        appState.mirrorCursor = 0x100;
        appState.muted = 0x1FF;
        appState.nozzleSize = 0x119;
        appState.customSlotFilled = 0x201;
        appState.slots[0] = 0xAB112233;
        appState.customColors[15] = 0xFF010203;
    });
    headless::Type('s');
    headless::Type(escape);
    harness::RunProgram();
    std::vector<std::uint8_t> expected = FirstStartFile();
    expected[1] = 0x02; // current slot
    expected[2] = 0x00; // mirror: nonzero in the state, 0 in its low byte
    expected[3] = 0xFF; // muted
    expected[4] = 0x19; // nozzle
    expected[5] = 0x01; // custom slot filled
    expected[6] = 0x33; // slot 0: red, green, blue
    expected[7] = 0x22;
    expected[8] = 0x11;
    expected[84] = 0x03; // custom color 15
    expected[85] = 0x02;
    expected[86] = 0x01;
    EXPECT_EQ(harness::ReadBytes(settingsFile), expected);
}

// Each kind of file: what LoadSettings gives and leaves, and what the file is after a run that
// ends with Escape: rewritten whole at 3N + 54 bytes after a load, untouched otherwise.
struct FileKind {
    const char* name;
    void (*make)();
    std::vector<platform::FailureRule> failures;
    SettingsLoadResult result;
    Settings state;
};

void Write(const std::vector<std::uint8_t>& bytes) { harness::WriteBytes(settingsFile, bytes); }

const FileKind fileKinds[] = {
    {"Missing", [] {}, {}, DefaultsApplied, Settings{}},
    {"Empty", [] { Write({}); }, {}, LoadFailed, nothingLoaded},
    {"CountOnly", [] { Write({0x0B}); }, {}, LoadFailed, nothingLoaded},
    {"ShortByOne", [] { Write(ShortByOne(FirstStartFile())); }, {}, LoadFailed, nothingLoaded},
    {"EmptyRingShortByOne", [] { Write(ShortByOne(Encode({.slots = {}}))); }, {}, LoadFailed, nothingLoaded},
    {"FullRingShortByOne", [] { Write(ShortByOne(Encode(FullRing()))); }, {}, LoadFailed, nothingLoaded},
    {"FirstStart", [] { Write(FirstStartFile()); }, {}, Loaded, Settings{}},
    {"Longer", [] { Write(WithTrailingBytes(FirstStartFile())); }, {}, Loaded, Settings{}},
    {"Distinctive", [] { Write(Encode(Distinctive())); }, {}, Loaded, Distinctive()},
    {"FullRing", [] { Write(Encode(FullRing())); }, {}, Loaded, FullRing()},
    {"EmptyRing",
     [] { Write(Encode({.mirrorCursor = 0, .muted = 1, .nozzleSize = 25, .slots = {}})); },
     {},
     Loaded,
     {.mirrorCursor = 0, .muted = 1, .nozzleSize = 25, .slots = {}}},
    {"CustomSlotFilledTwo", [] { Write(Encode({.customSlotFilled = 2})); }, {}, Loaded, {.customSlotFilled = 2}},
    {"CurrentSlotBeyondTheRing", [] { Write(Encode({.currentSlot = 200})); }, {}, Loaded, {.currentSlot = 200}},
    {"Directory", [] { std::filesystem::create_directory(settingsFile); }, {}, LoadFailed, nothingLoaded},
    {"HeldByAWriterSharingNothing",
     [] {
         Write(FirstStartFile());
         CreateFileA(settingsFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
     },
     {},
     LoadFailed,
     nothingLoaded},
    {"OpenDenied", [] { Write(FirstStartFile()); }, {{"CreateFileA", 1}}, LoadFailed, nothingLoaded},
    {"CountUnreadable", [] { Write(FirstStartFile()); }, {{"ReadFile", 1}}, LoadFailed, nothingLoaded},
    {"PayloadUnreadable", [] { Write(FirstStartFile()); }, {{"ReadFile", 2}}, LoadFailed, nothingLoaded},
};

class FileKindTest : public ProgramTest, public ::testing::WithParamInterface<FileKind> {};

TEST_P(FileKindTest, LoadsAsItsKindAndIsRewrittenAtExitOnlyAfterALoad)
{
    const FileKind& kind = GetParam();
    kind.make();
    const OnDisk before = Look();
    const int openBefore = OpenFiles();

    headless::FailCalls(kind.failures);
    EXPECT_EQ(LoadSettings(), kind.result);
    EXPECT_EQ(StateFields(), Fields(kind.state));
    EXPECT_EQ(OpenFiles(), openBefore);

    headless::FailCalls(kind.failures);
    std::int32_t saveOnExit = -1;
    headless::Call([&saveOnExit] { saveOnExit = appState.saveOnExit; });
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    const bool loaded = kind.result == Loaded;
    EXPECT_EQ(saveOnExit, loaded ? 1 : 0);
    EXPECT_EQ(Look(), loaded ? FileOf(Encode(kind.state)) : before);
    EXPECT_EQ(DirectoryEntries(), before.exists ? std::vector<std::string>{settingsFile} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileKindTest, ::testing::ValuesIn(fileKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that fails at any step keeps what was there before, byte for byte, and leaves no
// temporary file behind.
struct SaveFailure {
    const char* name;
    platform::FailureRule rule;
    bool oldFile; // a file that loaded is there, or none
};

const SaveFailure saveFailures[] = {
    {"OpeningTheOldFile", {"CreateFileA", 1}, true},       {"OpeningTheNewFile", {"CreateFileA", 2}, true},
    {"WritingTheCount", {"WriteFile", 1}, true},           {"WritingThePayload", {"WriteFile", 2}, true},
    {"Flushing", {"FlushFileBuffers", 1}, true},           {"ReplacingTheOldFile", {"ReplaceFileA", 1}, true},
    {"LookingForAnOldFile", {"CreateFileA", 1}, false},    {"OpeningTheFirstFile", {"CreateFileA", 2}, false},
    {"WritingTheFirstCount", {"WriteFile", 1}, false},     {"WritingTheFirstPayload", {"WriteFile", 2}, false},
    {"FlushingTheFirstFile", {"FlushFileBuffers", 1}, false}, {"MovingIntoPlace", {"MoveFileExA", 1}, false},
};

class SaveFailureTest : public ProgramTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFailureTest, KeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const SaveFailure& failure = GetParam();
    const std::vector<std::uint8_t> old = WithTrailingBytes(Encode(Distinctive()));
    if (failure.oldFile)
        Write(old);
    ASSERT_EQ(LoadSettings(), failure.oldFile ? Loaded : DefaultsApplied);
    const int openBefore = OpenFiles();
    headless::FailCalls({failure.rule});
    EXPECT_EQ(SaveSettings(), 0);
    EXPECT_EQ(OpenFiles(), openBefore);
    EXPECT_EQ(Look(), failure.oldFile ? FileOf(old) : OnDisk{});
    EXPECT_EQ(DirectoryEntries(), failure.oldFile ? std::vector<std::string>{settingsFile} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFailureTest, ::testing::ValuesIn(saveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ASaveThatGoesThroughReplacesTheOldFileWhole)
{
    Write(WithTrailingBytes(Encode(Distinctive())));
    ASSERT_EQ(LoadSettings(), Loaded);
    const int openBefore = OpenFiles();
    EXPECT_EQ(SaveSettings(), 1);
    EXPECT_EQ(OpenFiles(), openBefore);
    EXPECT_EQ(Look(), FileOf(Encode(Distinctive())));
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{settingsFile});
}

TEST_F(SettingsFile, ASaveOntoADirectoryFailsAndLeavesNoTemporaryFile)
{
    std::filesystem::create_directory(settingsFile);
    ASSERT_EQ(LoadSettings(), LoadFailed);
    const int openBefore = OpenFiles();
    EXPECT_EQ(SaveSettings(), 0);
    EXPECT_EQ(OpenFiles(), openBefore);
    EXPECT_TRUE(std::filesystem::is_directory(settingsFile));
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{settingsFile});
}

TEST_F(SettingsFile, AFailedSaveAtExitStillEndsWithZeroAndKeepsTheFile)
{
    const std::vector<std::uint8_t> old = WithTrailingBytes(Encode(Distinctive()));
    Write(old);
    headless::Call([] { headless::FailCalls({{"ReplaceFileA", 1}}); });
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(Look(), FileOf(old));
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{settingsFile});
}

} // namespace
