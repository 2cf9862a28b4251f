// "settings.dat": the bytes a save writes, what each kind of file loads as, and saves that fail
// at each step without losing the file that was there before.
#include "program_harness.h"
#include "settings_bytes.h"

#include "colors/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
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


// What a failed load leaves: the first start's settings, so that the program sprays.
const Settings firstStart{};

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

// What lies at "settings.dat": nothing, a directory, a pipe, a link, or a file and its bytes.
struct OnDisk {
    bool exists = false;
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    std::vector<std::uint8_t> bytes;
    bool operator==(const OnDisk&) const = default;
};

void PrintTo(const OnDisk& disk, std::ostream* out)
{
    using std::filesystem::file_type;
    if (!disk.exists)
        *out << "no file";
    else if (disk.type != file_type::regular)
        *out << "no plain file (type " << static_cast<int>(disk.type) << ")";
    else
        *out << "a file of " << disk.bytes.size() << " bytes: " << ::testing::PrintToString(disk.bytes);
}

// Looked at without following a link, and without opening what is no plain file.
OnDisk Look()
{
    const std::filesystem::file_type type = std::filesystem::symlink_status(settingsFile).type();
    const bool exists = type != std::filesystem::file_type::not_found;
    const bool regular = type == std::filesystem::file_type::regular;
    return {exists, type, regular ? harness::ReadBytes(settingsFile) : std::vector<std::uint8_t>{}};
}

OnDisk FileOf(const std::vector<std::uint8_t>& bytes) { return {true, std::filesystem::file_type::regular, bytes}; }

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
    {"Empty", [] { Write({}); }, {}, LoadFailed, firstStart},
    {"CountOnly", [] { Write({0x0B}); }, {}, LoadFailed, firstStart},
    {"ShortByOne", [] { Write(ShortByOne(FirstStartFile())); }, {}, LoadFailed, firstStart},
    {"EmptyRingShortByOne", [] { Write(ShortByOne(Encode({.slots = {}}))); }, {}, LoadFailed, firstStart},
    {"FullRingShortByOne", [] { Write(ShortByOne(Encode(FullRing()))); }, {}, LoadFailed, firstStart},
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
    {"Directory", [] { std::filesystem::create_directory(settingsFile); }, {}, LoadFailed, firstStart},
    // A pipe that no program writes: opening it for reading would wait for a writer for good.
    {"Pipe", [] { ASSERT_EQ(mkfifo(settingsFile, 0644), 0); }, {}, LoadFailed, firstStart},
    {"LinkLoop",
     [] {
         std::filesystem::create_symlink("loop.dat", settingsFile);
         std::filesystem::create_symlink(settingsFile, "loop.dat");
     },
     {},
     LoadFailed,
     firstStart},
    {"HeldByAWriterSharingNothing",
     [] {
         Write(FirstStartFile());
         CreateFileA(settingsFile, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
     },
     {},
     LoadFailed,
     firstStart},
    {"OpenDenied", [] { Write(FirstStartFile()); }, {{"CreateFileA", 1}}, LoadFailed, firstStart},
    {"CountUnreadable", [] { Write(FirstStartFile()); }, {{"ReadFile", 1}}, LoadFailed, firstStart},
    {"PayloadUnreadable", [] { Write(FirstStartFile()); }, {{"ReadFile", 2}}, LoadFailed, firstStart},
};

class FileKindTest : public ProgramTest, public ::testing::WithParamInterface<FileKind> {};

TEST_P(FileKindTest, LoadsAsItsKindAndIsRewrittenAtExitOnlyAfterALoad)
{
    const FileKind& kind = GetParam();
    kind.make();
    const OnDisk before = Look();
    const std::vector<std::string> entriesBefore = DirectoryEntries();
    const int openBefore = OpenFiles();

    headless::FailCalls(kind.failures);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettings(), kind.result);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(StateFields(), Fields(kind.state));
    EXPECT_EQ(OpenFiles(), openBefore);
    // A file that does not load is told in one line, with where it lies; nothing else is.
    if (kind.result == LoadFailed) {
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find((std::filesystem::current_path() / settingsFile).string() + " could not be read"),
                  std::string::npos)
            << said;
    } else {
        EXPECT_EQ(said, "");
    }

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
    EXPECT_EQ(DirectoryEntries(), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileKindTest, ::testing::ValuesIn(fileKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that fails at any step keeps what was there before, byte for byte, or writes the
// new file whole where another way is left to it; it says so once when it fails, and leaves no
// temporary file behind, unless that holds the only copy of the new settings.
enum class Left { Nothing, Old, New, NewOverOldTail, NewInTemporary };

struct SaveFailure {
    const char* name;
    std::vector<platform::FailureRule> rules;
    bool oldFile; // a file that loaded is there, or none
    int result;
    Left left;
};

const SaveFailure saveFailures[] = {
    {"OpeningTheOldFile", {{"CreateFileA", 1}}, true, 0, Left::Old},
    {"OpeningTheNewFile", {{"CreateFileA", 2}}, true, 0, Left::Old},
    {"WritingTheCount", {{"WriteFile", 1}}, true, 0, Left::Old},
    {"WritingThePayload", {{"WriteFile", 2}}, true, 0, Left::Old},
    {"SettingTheEnd", {{"SetEndOfFile", 1}}, true, 0, Left::Old},
    {"Flushing", {{"FlushFileBuffers", 1}}, true, 0, Left::Old},
    // A replace refused with both files in place falls back to the save in place.
    {"ReplacingRefused", {{"ReplaceFileA", 1}}, true, 1, Left::New},
    {"ReplacingCannotMoveTheOldFileAside", {{"ReplaceFileA moves the replaced", 1}}, true, 1, Left::New},
    // The old file is gone (ERROR_UNABLE_TO_MOVE_REPLACEMENT): the new one moves into place.
    {"ReplacingCannotMoveTheNewFileIn", {{"ReplaceFileA moves the replacement", 1}}, true, 1, Left::New},
    {"ReplacingCannotMoveTheNewFileInNorCanTheSave",
     {{"ReplaceFileA moves the replacement", 1}, {"MoveFileExA", 1}},
     true,
     0,
     Left::NewInTemporary},
    // In place, where no new file can be made beside it: each step that fails leaves a file
    // that loads, the old one or the new one.
    {"InPlace", {{"GetTempFileNameA", 0}}, true, 1, Left::New},
    {"InPlaceWritingTheCount", {{"GetTempFileNameA", 0}, {"WriteFile", 1}}, true, 0, Left::Old},
    {"InPlaceWritingThePayload", {{"GetTempFileNameA", 0}, {"WriteFile", 2}}, true, 0, Left::Old},
    {"InPlaceSettingTheEnd", {{"GetTempFileNameA", 0}, {"SetEndOfFile", 1}}, true, 0, Left::NewOverOldTail},
    {"InPlaceFlushing", {{"GetTempFileNameA", 0}, {"FlushFileBuffers", 1}}, true, 0, Left::New},
    {"LinksUnknown", {{"GetFileInformationByHandle", 1}}, true, 1, Left::New},
    {"LookingForAnOldFile", {{"CreateFileA", 1}}, false, 0, Left::Nothing},
    {"OpeningTheFirstFile", {{"CreateFileA", 2}}, false, 0, Left::Nothing},
    {"WritingTheFirstCount", {{"WriteFile", 1}}, false, 0, Left::Nothing},
    {"WritingTheFirstPayload", {{"WriteFile", 2}}, false, 0, Left::Nothing},
    {"FlushingTheFirstFile", {{"FlushFileBuffers", 1}}, false, 0, Left::Nothing},
    {"MovingIntoPlace", {{"MoveFileExA", 1}}, false, 0, Left::Nothing},
};

// The names in the folder other than the settings file: the temporary files.
std::vector<std::string> Temporaries()
{
    std::vector<std::string> names = DirectoryEntries();
    std::erase(names, std::string(settingsFile));
    return names;
}

class SaveFailureTest : public ProgramTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFailureTest, KeepsTheOldFileOrWritesTheNewOneWholeAndSaysWhyOnce)
{
    const SaveFailure& failure = GetParam();
    const std::vector<std::uint8_t> old = WithTrailingBytes(Encode(Distinctive()));
    Settings changed = failure.oldFile ? Distinctive() : Settings{};
    changed.currentSlot = 4;
    const std::vector<std::uint8_t> fresh = Encode(changed);
    if (failure.oldFile)
        Write(old);
    ASSERT_EQ(LoadSettings(), failure.oldFile ? Loaded : DefaultsApplied);
    appState.currentSlot = 4;
    const int openBefore = OpenFiles();
    headless::FailCalls(failure.rules);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SaveSettings(), failure.result);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(OpenFiles(), openBefore);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), failure.result == 0 ? 1 : 0) << said;
    // The new bytes, then the old file's bytes past their end.
    std::vector<std::uint8_t> overOldTail = old;
    if (failure.oldFile)
        std::copy(fresh.begin(), fresh.end(), overOldTail.begin());
    switch (failure.left) {
    case Left::Nothing: EXPECT_EQ(Look(), OnDisk{}); break;
    case Left::Old: EXPECT_EQ(Look(), FileOf(old)); break;
    case Left::New: EXPECT_EQ(Look(), FileOf(fresh)); break;
    case Left::NewOverOldTail: EXPECT_EQ(Look(), FileOf(overOldTail)); break;
    case Left::NewInTemporary: EXPECT_EQ(Look(), OnDisk{}); break;
    }
    const std::vector<std::string> temporaries = Temporaries();
    if (failure.left == Left::NewInTemporary) {
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_EQ(harness::ReadBytes(temporaries[0]), fresh);
        EXPECT_NE(said.find(temporaries[0]), std::string::npos) << "the terminal is told where the settings are: " << said;
    } else {
        EXPECT_EQ(temporaries, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFailureTest, ::testing::ValuesIn(saveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that did not load is kept aside under the backup name when "s" saves over it, also
// where ReplaceFileA could not move the new file in; an existing backup is never written over.
struct KeepAside {
    const char* name;
    std::vector<platform::FailureRule> rules;
    bool backupBefore;
    bool saved;
};

const KeepAside keepAsides[] = {
    {"Replacing", {}, false, true},
    {"ReplacingCannotMoveTheNewFileIn", {{"ReplaceFileA moves the replacement", 1}}, false, true},
    {"ReplacingCannotPutTheOldFileBack",
     {{"ReplaceFileA moves the replacement", 1}, {"ReplaceFileA puts back the replaced", 1}},
     false,
     true},
    {"ReplacingRefused", {{"ReplaceFileA", 1}}, false, false},
    {"NoRoomBesideIt", {{"GetTempFileNameA", 0}}, false, false},
    {"ABackupThereAlready", {}, true, false},
    {"ABackupThatTheSystemCannotTellOf", {{"GetFileAttributesA", 0}}, false, false},
};

class KeepAsideTest : public ProgramTest, public ::testing::WithParamInterface<KeepAside> {};

TEST_P(KeepAsideTest, KeepsTheUnreadFileAndEveryEarlierBackup)
{
    const KeepAside& row = GetParam();
    const std::vector<std::uint8_t> unread = ShortByOne(Encode(Distinctive()));
    const std::vector<std::uint8_t> earlier = FirstStartFile();
    Write(unread);
    if (row.backupBefore)
        harness::WriteBytes(settings_bytes::backupFile, earlier);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(LoadSettings(), LoadFailed);
    ::testing::internal::GetCapturedStderr();
    appState.currentSlot = 4;
    headless::FailCalls(row.rules);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SaveSettings(), row.saved ? 1 : 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.saved ? 0 : 1) << said;
    EXPECT_EQ(Look(), FileOf(row.saved ? Encode({.currentSlot = 4}) : unread));
    std::vector<std::string> entries{settingsFile};
    if (row.saved || row.backupBefore)
        entries.push_back(settings_bytes::backupFile);
    EXPECT_EQ(DirectoryEntries(), entries);
    if (row.saved || row.backupBefore) {
        EXPECT_EQ(harness::ReadBytes(settings_bytes::backupFile), row.backupBefore ? earlier : unread);
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, KeepAsideTest, ::testing::ValuesIn(keepAsides),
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
    headless::Call([] { headless::FailCalls({{"WriteFile", 1}}); });
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(Look(), FileOf(old));
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{settingsFile});
}

} // namespace
