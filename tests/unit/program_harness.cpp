#include "program_harness.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace harness {

void ResetProgram()
{
    delete[] appState.slots;
    appState = AppState{};
}

headless::Outcome RunProgram()
{
    ResetProgram();
    return headless::Run([] { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); });
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> DirectoryEntries()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ProgramTest::SetUp()
{
    previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "zorbatik-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
    UseMachine({});
}

void ProgramTest::TearDown()
{
    EXPECT_EQ(headless::ChecksNotRun(), 0) << "the program never reached these checks of the script";
    headless::Reset();
    ResetProgram();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}

void ProgramTest::UseMachine(const headless::Machine& machine)
{
    EXPECT_EQ(headless::ChecksNotRun(), 0) << "the program never reached these checks of the script";
    headless::Reset(machine);
    ResetProgram();
}

} // namespace harness
