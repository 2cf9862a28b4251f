// Saves that the disk refuses: a full file system, a file grown past the size the system
// allows, and a read-only file system. The exit still ends with 0, the old file stays byte
// for byte and no temporary file is left.
#include "program_harness.h"
#include "settings_bytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <csignal>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
using harness::DirectoryEntries;
using harness::ProgramTest;
using headless::escape;
using settings_bytes::settingsFile;

namespace {

constexpr const char* fillerFile = "filler";

// A file that loads, so the exit saves, with bytes past its end, so any rewrite shows.
std::vector<std::uint8_t> OldFile()
{
    return settings_bytes::WithTrailingBytes(settings_bytes::Encode({.currentSlot = 1, .nozzleSize = 25}));
}

// Fills the file system of the working directory up to its last byte.
void FillTheFileSystem()
{
    const int descriptor = open(fillerFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    const std::array<char, 512> block{};
    while (write(descriptor, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    close(descriptor);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
}

class RefusedSave : public ProgramTest {
protected:
    // Where a test mounts its disk.
    std::filesystem::path Disk() const { return directory / "disk"; }

    void TearDown() override
    {
        std::filesystem::current_path(directory);
        if (mounted)
            umount2(Disk().c_str(), 0);
        ProgramTest::TearDown();
    }

    // A tmpfs of the given size as the working directory. Mounting needs privileges, which a
    // plain user or a confined container lacks: the reason comes back, empty on success.
    std::string MountDisk(const std::string& options)
    {
        std::filesystem::create_directory(Disk());
        if (mount("zorbatik-test", Disk().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            return std::string("mounting a tmpfs is refused: ") + std::strerror(errno);
        mounted = true;
        std::filesystem::current_path(Disk());
        return {};
    }

    // Makes the mounted disk read-only, for root too.
    std::string MakeReadOnly()
    {
        if (mount(nullptr, Disk().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
            return std::string("remounting read-only is refused: ") + std::strerror(errno);
        return {};
    }

    // The old file loads, the wheel changes the state, Escape saves and the disk refuses.
    void ExpectTheSaveRefusedAndTheOldFileKept(const std::vector<std::string>& entries)
    {
        headless::Wheel(120);
        headless::Type(escape);
        const headless::Outcome outcome = harness::RunProgram();
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.exitCode, 0);
        ASSERT_EQ(std::filesystem::symlink_status(settingsFile).type(), std::filesystem::file_type::regular);
        EXPECT_EQ(harness::ReadBytes(settingsFile), OldFile());
        EXPECT_EQ(DirectoryEntries(), entries);
    }

    bool mounted = false;
};

// A limit on the size of the files this process writes, for as long as it lives; the signal
// that going past it raises is ignored, so the write fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool applied = false;

private:
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
};

TEST_F(RefusedSave, AFullFileSystemKeepsTheOldFile)
{
    if (const std::string refused = MountDisk("size=16k"); !refused.empty())
        GTEST_SKIP() << refused << "; AWritePastTheSizeTheSystemAllowsKeepsTheOldFile covers a refused write without them";
    harness::WriteBytes(settingsFile, OldFile());
    ASSERT_NO_FATAL_FAILURE(FillTheFileSystem());
    ExpectTheSaveRefusedAndTheOldFileKept({fillerFile, settingsFile});
}

// The system lets no file of this process grow past 32 bytes: the new file's payload is
// refused part way, as a disk that fills up during the write refuses it. Needs no privilege.
TEST_F(RefusedSave, AWritePastTheSizeTheSystemAllowsKeepsTheOldFile)
{
    harness::WriteBytes(settingsFile, OldFile());
    const FileSizeLimit limit(32);
    ASSERT_TRUE(limit.applied) << std::strerror(errno);
    ExpectTheSaveRefusedAndTheOldFileKept({settingsFile});
}

TEST_F(RefusedSave, AReadOnlyFileSystemKeepsTheOldFile)
{
    if (const std::string refused = MountDisk("size=64k"); !refused.empty())
        GTEST_SKIP() << refused << "; a plain user cannot make a file system read-only";
    harness::WriteBytes(settingsFile, OldFile());
    if (const std::string refused = MakeReadOnly(); !refused.empty())
        GTEST_SKIP() << refused;
    ExpectTheSaveRefusedAndTheOldFileKept({settingsFile});
}

} // namespace
