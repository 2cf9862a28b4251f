// The save among real files in a folder of their own, run by a plain user and by root, whom
// no file mode stops: read-only files, folders where no new file can be made, links, names
// that a fixed temporary name would have met, a crashed save's leftover, files that did not
// load; and what another program may do while the settings file is held open.
#include "program_harness.h"
#include "settings_bytes.h"

#include "colors/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
using harness::ProgramTest;
using headless::escape;
using settings_bytes::Distinctive;
using settings_bytes::Encode;
using settings_bytes::backupFile;
using settings_bytes::settingsFile;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that loads, with bytes past its end that a rewrite drops, so any rewrite shows.
Bytes Old() { return settings_bytes::WithTrailingBytes(Encode(Distinctive())); }
Bytes Rewritten() { return Encode(Distinctive()); }
// One byte short: it does not load.
Bytes Short() { return settings_bytes::ShortByOne(Encode(Distinctive())); }
// What "s" saves after a load that failed: the first start's settings, which it started with.
Bytes FirstStart() { return settings_bytes::FirstStartFile(); }
Bytes UsersOwn() { return {'m', 'i', 'n', 'e'}; }

constexpr const char* dataFolder = "data";
constexpr const char* linkTarget = "data/target.dat";
constexpr const char* stickyFolder = "shared";
constexpr const char* stickyTarget = "shared/target.dat";
const dev_t nullDevice = makedev(1, 3);
const std::string deepFolder(250, 'd');
const std::string deepTarget = deepFolder + "/target.dat";

enum class Who { User, Root };

struct Identity {
    uid_t uid;
    gid_t gid;
};

// The plain user: "nobody" while the tests run as root, otherwise whoever runs them.
Identity PlainUser()
{
    if (geteuid() != 0)
        return {geteuid(), getegid()};
    const passwd* nobody = getpwnam("nobody");
    return nobody ? Identity{nobody->pw_uid, nobody->pw_gid} : Identity{65534, 65534};
}

// What a row's set-up and expectations depend on.
struct Context {
    Identity user; // owns the folder and every file laid down
    uid_t saver;   // runs the program
    unsigned newMode; // of a file made anew: 0666 less the umask
    std::string leftover; // the name of a crashed save's file, once one is laid down
};

// What lies in the folder, each entry as a user would look at it.
struct Entry {
    std::string path;
    fs::file_type type;
    Bytes bytes;        // a file's
    std::string target; // a link's
    unsigned mode = 0;  // a file's, folder's, pipe's or device's permissions
    uid_t owner = 0;    // a file's, folder's, pipe's or device's
    nlink_t links = 1;  // a file's names
    dev_t device = 0;   // a device's number
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.path;
    if (entry.type == fs::file_type::symlink) {
        *out << " -> " << entry.target;
        return;
    }
    const char* kind = entry.type == fs::file_type::directory ? " folder"
                       : entry.type == fs::file_type::fifo      ? " pipe"
                       : entry.type == fs::file_type::character ? " device"
                                                                : " file";
    *out << kind << " mode 0" << std::oct << entry.mode << std::dec << " owner " << entry.owner;
    if (entry.type == fs::file_type::character)
        *out << " number " << entry.device;
    if (entry.type == fs::file_type::regular)
        *out << ", " << entry.links << " names, " << entry.bytes.size() << " bytes " << ::testing::PrintToString(entry.bytes);
}

Entry File(const std::string& path, Bytes bytes, unsigned mode, uid_t owner, nlink_t links = 1)
{
    return {path, fs::file_type::regular, std::move(bytes), {}, mode, owner, links};
}
Entry Pipe(const std::string& path, unsigned mode, uid_t owner) { return {path, fs::file_type::fifo, {}, {}, mode, owner}; }
Entry Device(const std::string& path, unsigned mode, uid_t owner, dev_t number)
{
    return {path, fs::file_type::character, {}, {}, mode, owner, 1, number};
}
Entry Folder(const std::string& path, unsigned mode, uid_t owner) { return {path, fs::file_type::directory, {}, {}, mode, owner}; }
Entry Link(const std::string& path, const std::string& target) { return {path, fs::file_type::symlink, {}, target}; }

// A file's bytes, read with the owner's read permission lent for a moment where the mode
// withholds it from the tests' own user.
Bytes ReadAnyway(const fs::path& path, const struct stat& info)
{
    const bool lend = access(path.c_str(), R_OK) != 0;
    if (lend)
        chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR);
    Bytes bytes = harness::ReadBytes(path);
    if (lend)
        chmod(path.c_str(), info.st_mode & 07777);
    return bytes;
}

std::vector<Entry> Snapshot(const fs::path& folder)
{
    std::vector<Entry> entries;
    for (const fs::directory_entry& found : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        lstat(found.path().c_str(), &info);
        const std::string path = found.path().lexically_relative(folder).string();
        if (S_ISLNK(info.st_mode))
            entries.push_back(Link(path, fs::read_symlink(found.path()).string()));
        else if (S_ISDIR(info.st_mode))
            entries.push_back(Folder(path, info.st_mode & 07777, info.st_uid));
        else if (S_ISFIFO(info.st_mode))
            entries.push_back(Pipe(path, info.st_mode & 07777, info.st_uid));
        else if (S_ISCHR(info.st_mode))
            entries.push_back(Device(path, info.st_mode & 07777, info.st_uid, info.st_rdev));
        else
            entries.push_back(
                File(path, ReadAnyway(found.path(), info), info.st_mode & 07777, info.st_uid, info.st_nlink));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
}

// Laying files down in the current folder, as the tests' own user, given to the plain user.
void GiveAway(const char* path, unsigned mode, const Identity& owner)
{
    ASSERT_EQ(chmod(path, mode), 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(lchown(path, owner.uid, owner.gid), 0) << path << ": " << std::strerror(errno);
}
void Lay(const char* path, const Bytes& bytes, unsigned mode, const Identity& owner)
{
    harness::WriteBytes(path, bytes);
    GiveAway(path, mode, owner);
}
void LayFolder(const char* path, const Identity& owner)
{
    fs::create_directory(path);
    GiveAway(path, 0755, owner);
}
// "settings.dat" as a link to a file in a folder of the plain user's, the file laid down
// with the bytes given, if any.
void LayLinked(const std::string& folder, const std::string& target, const std::optional<Bytes>& bytes,
               const Identity& owner)
{
    LayFolder(folder.c_str(), owner);
    if (bytes)
        Lay(target.c_str(), *bytes, 0600, owner);
    fs::create_symlink(target, settingsFile);
}

// What such a link leaves: the folder, the files in it, the link.
std::vector<Entry> Linked(const std::string& folder, const std::string& target, std::vector<Entry> files, uid_t owner)
{
    files.insert(files.begin(), Folder(folder, 0755, owner));
    files.push_back(Link(settingsFile, target));
    return files;
}

struct FileCase {
    const char* name;
    void (*lay)(Context&);
    bool closedFolder;   // no new file can be made in the folder, except by root
    bool othersFile;     // lays a file owned by someone else, which only root can do
    void (*during)();    // what happens while the program runs, before "s" and Escape
    std::vector<Entry> (*expect)(const Context&);
    std::vector<Entry> (*expectForRoot)(const Context&); // where root finds otherwise
};

void PrintTo(const FileCase& row, std::ostream* out) { *out << row.name; }

void Nothing() {}

const FileCase fileCases[] = {
    {"APlainFileKeepsItsModeAndOwner",
     [](Context& c) { Lay(settingsFile, Old(), 0600, c.user); }, false, false, Nothing,
     [](const Context& c) { return std::vector{File(settingsFile, Rewritten(), 0600, c.user.uid)}; }, nullptr},
    {"AReadOnlyFileIsKept",
     [](Context& c) { Lay(settingsFile, Old(), 0444, c.user); }, false, false, Nothing,
     [](const Context& c) { return std::vector{File(settingsFile, Old(), 0444, c.user.uid)}; }, nullptr},
    {"AFileTheUserMayNotWriteIsKept",
     [](Context&) { Lay(settingsFile, Old(), 0644, {0, 0}); }, false, true, Nothing,
     [](const Context&) { return std::vector{File(settingsFile, Old(), 0644, 0)}; },
     [](const Context&) { return std::vector{File(settingsFile, Rewritten(), 0644, 0)}; }},
    {"AFolderWithoutRoomForNewFilesIsWrittenInPlace",
     [](Context& c) { Lay(settingsFile, Old(), 0640, c.user); }, true, false, Nothing,
     [](const Context& c) { return std::vector{File(settingsFile, Rewritten(), 0640, c.user.uid)}; }, nullptr},
    {"ALinkStaysALinkAndItsTargetIsReplaced",
     [](Context& c) { LayLinked(dataFolder, linkTarget, Old(), c.user); }, false, false, Nothing,
     [](const Context& c) {
         return Linked(dataFolder, linkTarget, {File(linkTarget, Rewritten(), 0600, c.user.uid)}, c.user.uid);
     },
     nullptr},
    {"ALinkLeadingNowhereGetsItsTarget",
     [](Context& c) { LayLinked(dataFolder, linkTarget, std::nullopt, c.user); }, false, false, Nothing,
     [](const Context& c) {
         return Linked(dataFolder, linkTarget, {File(linkTarget, settings_bytes::FirstStartFile(), c.newMode, c.saver)},
                       c.user.uid);
     },
     nullptr},
    // The target's path is longer than the system's path limit, so no temporary name fits
    // beside it: the link is written through in place.
    {"ALinkIntoAFolderTooDeepForATemporaryNameIsWrittenThrough",
     [](Context& c) { LayLinked(deepFolder, deepTarget, Old(), c.user); }, false, false, Nothing,
     [](const Context& c) {
         return Linked(deepFolder, deepTarget, {File(deepTarget, Rewritten(), 0600, c.user.uid)}, c.user.uid);
     },
     nullptr},
    {"ALinkToAFileThatDidNotLoadKeepsItBesideTheTarget",
     [](Context& c) { LayLinked(dataFolder, linkTarget, Short(), c.user); }, false, false, Nothing,
     [](const Context& c) {
         return Linked(dataFolder, linkTarget,
                       {File(linkTarget, FirstStart(), 0600, c.user.uid),
                        File(std::string(linkTarget) + ".bak", Short(), 0600, c.user.uid)},
                       c.user.uid);
     },
     nullptr},
    {"AFolderNamedLikeAFixedTemporaryFileIsNoObstacle",
     [](Context& c) {
         Lay(settingsFile, Old(), 0600, c.user);
         LayFolder("settings.dat.new", c.user);
         Lay("settings.dat.new/mine", UsersOwn(), 0600, c.user);
     },
     false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, Rewritten(), 0600, c.user.uid), Folder("settings.dat.new", 0755, c.user.uid),
                            File("settings.dat.new/mine", UsersOwn(), 0600, c.user.uid)};
     },
     nullptr},
    {"AUsersFileNamedLikeAFixedTemporaryFileIsUntouched",
     [](Context& c) {
         Lay(settingsFile, Old(), 0600, c.user);
         Lay("settings.dat.new", UsersOwn(), 0640, c.user);
     },
     false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, Rewritten(), 0600, c.user.uid),
                            File("settings.dat.new", UsersOwn(), 0640, c.user.uid)};
     },
     nullptr},
    // Leftovers of saves cut short, one at the very name that this save would try first, go;
    // files of such names that no save leaves (other bytes, the wrong length) stay.
    {"LeftoversOfCrashedSavesGoAndOtherFilesOfSuchNamesStay",
     [](Context& c) {
         Lay(settingsFile, Old(), 0600, c.user);
         char name[MAX_PATH];
         ASSERT_NE(GetTempFileNameA(".", settingsTempPrefix, 0, name), 0u);
         Lay(name, Rewritten(), c.newMode, c.user);
         Lay("zorA.tmp", {}, 0600, c.user);
         Lay("zorB.tmp", {0x05}, 0600, c.user);
         Lay("zorC.tmp", UsersOwn(), 0600, c.user);
         Lay("zorD.tmp", Old(), 0600, c.user);
     },
     false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, Rewritten(), 0600, c.user.uid), File("zorC.tmp", UsersOwn(), 0600, c.user.uid),
                            File("zorD.tmp", Old(), 0600, c.user.uid)};
     },
     nullptr},
    // A pipe that no program writes: opening it would wait for a writer for good.
    {"APipeIsNeitherReadNorReplaced",
     [](Context& c) {
         ASSERT_EQ(mkfifo(settingsFile, 0644), 0);
         GiveAway(settingsFile, 0644, c.user);
     },
     false, false, Nothing, [](const Context& c) { return std::vector{Pipe(settingsFile, 0644, c.user.uid)}; }, nullptr},
    // Devices, made here as /dev/null is: only root can make them.
    {"ADeviceIsNeitherReadNorReplaced",
     [](Context& c) {
         ASSERT_EQ(mknod(settingsFile, S_IFCHR | 0666, nullDevice), 0);
         GiveAway(settingsFile, 0666, c.user);
     },
     false, true, Nothing, [](const Context& c) { return std::vector{Device(settingsFile, 0666, c.user.uid, nullDevice)}; },
     nullptr},
    {"ALinkToADeviceIsNeitherReadNorReplaced",
     [](Context& c) {
         LayFolder(dataFolder, c.user);
         ASSERT_EQ(mknod(linkTarget, S_IFCHR | 0666, nullDevice), 0);
         GiveAway(linkTarget, 0666, c.user);
         fs::create_symlink(linkTarget, settingsFile);
     },
     false, true, Nothing,
     [](const Context& c) {
         return Linked(dataFolder, linkTarget, {Device(linkTarget, 0666, c.user.uid, nullDevice)}, c.user.uid);
     },
     nullptr},
    {"ALinkLoopIsLeftAsItIs",
     [](Context&) {
         fs::create_symlink("loop.dat", settingsFile);
         fs::create_symlink(settingsFile, "loop.dat");
     },
     false, false, Nothing, [](const Context&) { return std::vector{Link("loop.dat", settingsFile), Link(settingsFile, "loop.dat")}; },
     nullptr},
    // Its other name keeps naming the settings.
    {"AFileOfTwoNamesIsWrittenInPlaceAndStaysOneFile",
     [](Context& c) {
         Lay(settingsFile, Old(), 0600, c.user);
         LayFolder(dataFolder, c.user);
         fs::create_hard_link(settingsFile, linkTarget);
     },
     false, false, Nothing,
     [](const Context& c) {
         return std::vector{Folder(dataFolder, 0755, c.user.uid), File(linkTarget, Rewritten(), 0600, c.user.uid, 2),
                            File(settingsFile, Rewritten(), 0600, c.user.uid, 2)};
     },
     nullptr},
    // A sticky folder lets only a file's owner (and root) replace it; others may still write it.
    {"ALinkToAWritableFileInAStickyFolderIsWrittenThrough",
     [](Context&) {
         LayFolder(stickyFolder, {0, 0});
         GiveAway(stickyFolder, 01777, {0, 0});
         Lay(stickyTarget, Old(), 0666, {0, 0});
         fs::create_symlink(stickyTarget, settingsFile);
     },
     false, true, Nothing,
     [](const Context&) {
         return std::vector{Link(settingsFile, stickyTarget), Folder(stickyFolder, 01777, 0),
                            File(stickyTarget, Rewritten(), 0666, 0)};
     },
     nullptr},
    // The save is refused; a leftover of one cut short goes all the same.
    {"AnEarlierBackupIsNeverWrittenOver",
     [](Context& c) {
         Lay(settingsFile, Short(), 0600, c.user);
         Lay(backupFile, Old(), 0600, c.user);
         Lay("zorA.tmp", {}, 0600, c.user);
     },
     false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, Short(), 0600, c.user.uid), File(backupFile, Old(), 0600, c.user.uid)};
     },
     nullptr},
    // Where the system cannot tell where the link leads, the link is not replaced: it is
    // written through, and its target keeps its mode.
    {"ALinkWhoseTargetTheSystemCannotTellIsWrittenThrough",
     [](Context& c) { LayLinked(dataFolder, linkTarget, Old(), c.user); }, false, false,
     [] { headless::FailCalls({{"GetFinalPathNameByHandleA", 0}}); },
     [](const Context& c) {
         return Linked(dataFolder, linkTarget, {File(linkTarget, Rewritten(), 0600, c.user.uid)}, c.user.uid);
     },
     nullptr},
    {"AFileThatDidNotLoadIsKeptAside",
     [](Context& c) { Lay(settingsFile, Short(), 0600, c.user); }, false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, FirstStart(), 0600, c.user.uid), File(backupFile, Short(), 0600, c.user.uid)};
     },
     nullptr},
    {"AFileTheUserCannotReadIsKeptAside",
     [](Context& c) { Lay(settingsFile, Old(), 0200, c.user); }, false, false, Nothing,
     [](const Context& c) {
         return std::vector{File(settingsFile, FirstStart(), 0200, c.user.uid), File(backupFile, Old(), 0200, c.user.uid)};
     },
     [](const Context& c) { return std::vector{File(settingsFile, Rewritten(), 0200, c.user.uid)}; }},
    {"AFileHeldByAnotherProgramAtTheStartIsKeptAside",
     [](Context& c) { Lay(settingsFile, Old(), 0600, c.user); }, false, false,
     [] {
         // Another program holds it, sharing nothing, until the program has started.
         HANDLE held = CreateFileA(settingsFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         headless::Call([held] { CloseHandle(held); });
     },
     [](const Context& c) {
         return std::vector{File(settingsFile, FirstStart(), 0600, c.user.uid), File(backupFile, Old(), 0600, c.user.uid)};
     },
     nullptr},
    {"AFileThatDidNotLoadInAFolderWithoutRoomIsNeverWrittenOver",
     [](Context& c) { Lay(settingsFile, Short(), 0600, c.user); }, true, false, Nothing,
     [](const Context& c) { return std::vector{File(settingsFile, Short(), 0600, c.user.uid)}; },
     [](const Context& c) {
         return std::vector{File(settingsFile, FirstStart(), 0600, c.user.uid), File(backupFile, Short(), 0600, c.user.uid)};
     }},
    {"NoFileGetsOne",
     [](Context&) {}, false, false, Nothing,
     [](const Context& c) { return std::vector{File(settingsFile, settings_bytes::FirstStartFile(), c.newMode, c.saver)}; },
     nullptr},
    {"NoFileInAFolderWithoutRoomGetsNone",
     [](Context&) {}, true, false, Nothing,
     [](const Context&) { return std::vector<Entry>{}; },
     [](const Context& c) { return std::vector{File(settingsFile, settings_bytes::FirstStartFile(), c.newMode, c.saver)}; }},
    {"AFileReadByAnotherProgramAtTheExitIsKept",
     [](Context& c) { Lay(settingsFile, Old(), 0600, c.user); }, false, false,
     [] {
         // It reads the file and lets others read it, not write it.
         headless::Call([] {
             CreateFileA(settingsFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         });
     },
     [](const Context& c) { return std::vector{File(settingsFile, Old(), 0600, c.user.uid)}; }, nullptr},
    {"AFileWhoseFinalPathTheSystemCannotTellIsReplacedAsItStands",
     [](Context& c) { Lay(settingsFile, Old(), 0600, c.user); }, false, false,
     [] { headless::FailCalls({{"GetFinalPathNameByHandleA", 0}}); },
     [](const Context& c) { return std::vector{File(settingsFile, Rewritten(), 0600, c.user.uid)}; }, nullptr},
};

// The program as the plain user runs it from its folder: "s", then Escape.
headless::Outcome RunFrom(const fs::path& folder, void (*during)())
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    during();
    headless::Type('s');
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    fs::current_path(previous);
    return outcome;
}

// The same in a child process that first makes itself what the run needs (the plain user's
// identity, mounts of its own); it reports how the run ended, or nothing where that was refused.
std::optional<headless::Outcome> RunInChild(const std::function<bool()>& become, const fs::path& folder, void (*during)())
{
    int report[2];
    if (pipe(report) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        int result[3]{};
        if (become()) {
            const headless::Outcome outcome = RunFrom(folder, during);
            result[0] = 1;
            result[1] = outcome.ended;
            result[2] = outcome.exitCode;
        }
        const bool sent = write(report[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(sent ? 0 : 1);
    }
    close(report[1]);
    int result[3]{};
    const bool received = child > 0 && read(report[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(report[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!received || result[0] != 1)
        return std::nullopt;
    return headless::Outcome{result[1] != 0, result[2]};
}

// As the plain user, so that the system's own permission checks apply to the program.
std::optional<headless::Outcome> RunAsPlainUser(const Identity& user, const fs::path& folder, void (*during)())
{
    return RunInChild([&user] { return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0; },
                      folder, during);
}

// With mounts of its own, in a private mount namespace, as a sandbox runs a program: what
// they cover comes back when the child has gone.
std::optional<headless::Outcome> RunWithMounts(const std::function<bool()>& mounts, const fs::path& folder)
{
    return RunInChild([&mounts] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mounts();
    },
                      folder, Nothing);
}

class SaveAmongFiles : public ProgramTest, public ::testing::WithParamInterface<std::tuple<FileCase, Who>> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The plain user reaches the folder through the test's own.
        chmod(directory.c_str(), 0755);
    }
    void TearDown() override
    {
        chmod(Home().c_str(), 0755);
        ProgramTest::TearDown();
    }
    fs::path Home() const { return directory / "home"; }
};

TEST_P(SaveAmongFiles, KeepsWhatTheUserHasAndSavesWhereTheFileCanBeWritten)
{
    const auto& [row, who] = GetParam();
    const bool root = geteuid() == 0;
    if (who == Who::Root && !root)
        GTEST_SKIP() << "root's case needs the tests to run as root";
    if (row.othersFile && !root)
        GTEST_SKIP() << "a file of another user can only be laid down by root";

    Context context{PlainUser(), who == Who::Root ? 0 : PlainUser().uid, 0, {}};
    const mode_t mask = umask(0);
    umask(mask);
    context.newMode = 0666 & ~mask;

    fs::create_directory(Home());
    ASSERT_NO_FATAL_FAILURE(GiveAway(Home().c_str(), 0755, context.user));
    fs::current_path(Home());
    ASSERT_NO_FATAL_FAILURE(row.lay(context));
    fs::current_path(directory);
    if (row.closedFolder) {
        ASSERT_NO_FATAL_FAILURE(GiveAway(Home().c_str(), 0555, context.user));
    }

    std::optional<headless::Outcome> outcome;
    if (who == Who::User && root)
        outcome = RunAsPlainUser(context.user, Home(), row.during);
    else
        outcome = RunFrom(Home(), row.during);
    ASSERT_TRUE(outcome) << "the plain user's run did not report";
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->exitCode, 0);
    const auto expect = who == Who::Root && row.expectForRoot ? row.expectForRoot : row.expect;
    EXPECT_EQ(Snapshot(Home()), expect(context));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAmongFiles,
                         ::testing::Combine(::testing::ValuesIn(fileCases), ::testing::Values(Who::User, Who::Root)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Who::User ? "ForAPlainUser" : "ForRoot");
                         });

// Another program that opens the settings file while the program reads or writes it. The
// load asks to read and lets others read; the save asks to write and lets others read: who
// gets in shows both what the program asks for and what it lets others do.
enum class Holding { Load, Save, SaveInPlace };

struct Opener {
    const char* name;
    Holding holding;
    DWORD access;
    DWORD share;
    bool opens;
};

void PrintTo(const Opener& row, std::ostream* out) { *out << row.name; }

constexpr DWORD shareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

constexpr Opener openers[] = {
    {"AReaderLettingOthersWriteDuringTheLoad", Holding::Load, GENERIC_READ, shareBoth, true},
    {"AReaderLettingOthersOnlyReadDuringTheLoad", Holding::Load, GENERIC_READ, FILE_SHARE_READ, true},
    {"AReaderLettingOthersOnlyWriteDuringTheLoad", Holding::Load, GENERIC_READ, FILE_SHARE_WRITE, false},
    {"AWriterDuringTheLoad", Holding::Load, GENERIC_WRITE, shareBoth, false},
    {"AReaderLettingOthersWriteDuringTheSave", Holding::Save, GENERIC_READ, shareBoth, true},
    {"AReaderLettingOthersOnlyReadDuringTheSave", Holding::Save, GENERIC_READ, FILE_SHARE_READ, false},
    {"AReaderLettingOthersOnlyWriteDuringTheSave", Holding::Save, GENERIC_READ, FILE_SHARE_WRITE, true},
    {"AWriterDuringTheSave", Holding::Save, GENERIC_WRITE, shareBoth, false},
    {"AReaderLettingOthersWriteDuringTheSaveInPlace", Holding::SaveInPlace, GENERIC_READ, shareBoth, true},
    {"AReaderLettingOthersOnlyReadDuringTheSaveInPlace", Holding::SaveInPlace, GENERIC_READ, FILE_SHARE_READ, false},
    {"AReaderLettingOthersOnlyWriteDuringTheSaveInPlace", Holding::SaveInPlace, GENERIC_READ, FILE_SHARE_WRITE, true},
    {"AWriterDuringTheSaveInPlace", Holding::SaveInPlace, GENERIC_WRITE, shareBoth, false},
};

// The file being written: the new one beside the settings file, or the settings file itself.
std::string FileBeingWritten()
{
    for (const std::string& name : harness::DirectoryEntries())
        if (name != settingsFile)
            return name;
    return settingsFile;
}

class OpenerWhileHeld : public ProgramTest, public ::testing::WithParamInterface<Opener> {};

TEST_P(OpenerWhileHeld, GetsInOnlyWhereTheProgramShares)
{
    const Opener& row = GetParam();
    harness::WriteBytes(settingsFile, Old());
    std::optional<bool> opened;
    const auto open = [&opened, row] {
        const std::string name = row.holding == Holding::Load ? std::string(settingsFile) : FileBeingWritten();
        HANDLE file = CreateFileA(name.c_str(), row.access, row.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        opened = file != INVALID_HANDLE_VALUE;
        if (*opened)
            CloseHandle(file);
    };
    if (row.holding == Holding::SaveInPlace)
        headless::FailCalls({{"GetTempFileNameA", 0}});
    headless::WhenCalled(row.holding == Holding::Load ? "ReadFile" : "WriteFile", 1, open);
    headless::Type('s');
    headless::Type(escape);
    const headless::Outcome outcome = harness::RunProgram();
    EXPECT_TRUE(outcome.ended);
    ASSERT_TRUE(opened) << "the other program never tried";
    EXPECT_EQ(*opened, row.opens);
    // Whoever got in, the program's own work went through.
    EXPECT_EQ(harness::ReadBytes(settingsFile), Rewritten());
}

INSTANTIATE_TEST_SUITE_P(Openers, OpenerWhileHeld, ::testing::ValuesIn(openers),
                         [](const auto& info) { return std::string(info.param.name); });

// Mounts that sandboxes make. They need the privilege to make a mount namespace, which root
// has; elsewhere these tests do not run.
class SaveWithMounts : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "a private mount namespace needs the tests to run as root";
    }
};

// A file mounted over the settings file's name, as sandboxes mount one file: no file can be
// renamed over it, so it is written in place, and what lies beneath the mount stays.
TEST_F(SaveWithMounts, AFileMountedOverTheNameIsWrittenThrough)
{
    harness::WriteBytes(settingsFile, UsersOwn());
    fs::create_directory(dataFolder);
    harness::WriteBytes(linkTarget, Old());
    const auto outcome = RunWithMounts([] { return mount(linkTarget, settingsFile, nullptr, MS_BIND, nullptr) == 0; }, directory);
    ASSERT_TRUE(outcome) << "the mount was refused";
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->exitCode, 0);
    EXPECT_EQ(harness::ReadBytes(linkTarget), Rewritten());
    EXPECT_EQ(harness::ReadBytes(settingsFile), UsersOwn());
    EXPECT_EQ(harness::DirectoryEntries(), (std::vector<std::string>{dataFolder, settingsFile}));
    EXPECT_EQ(fs::directory_iterator(dataFolder)->path().filename(), "target.dat");
}

// Where /proc cannot be read (some containers), a link still stays a link, and its target is
// rewritten with its own mode, not the link's.
TEST_F(SaveWithMounts, WithoutProcALinkStaysALinkAndItsTargetKeepsItsMode)
{
    fs::create_directory(dataFolder);
    chmod(dataFolder, 0755);
    harness::WriteBytes(linkTarget, Old());
    chmod(linkTarget, 0600);
    fs::create_symlink(linkTarget, settingsFile);
    struct stat before {};
    stat(linkTarget, &before);
    const auto outcome = RunWithMounts([] { return mount("none", "/proc", "tmpfs", 0, nullptr) == 0; }, directory);
    ASSERT_TRUE(outcome) << "the mount was refused";
    EXPECT_TRUE(outcome->ended);
    EXPECT_EQ(outcome->exitCode, 0);
    // The target was replaced by a new file, which a crash cannot leave half written.
    struct stat after {};
    stat(linkTarget, &after);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Snapshot(directory), (std::vector{Folder(dataFolder, 0755, geteuid()), File(linkTarget, Rewritten(), 0600, geteuid()),
                                                Link(settingsFile, linkTarget)}));
}

} // namespace
