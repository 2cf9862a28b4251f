// Any bytes as "settings.dat": start-up loads them (or, where they do not load, the first
// start's settings) and selects the first slot, then the ring, the nozzle and a stamp run on
// that, and "s" with Escape saves it again. Under ASan and UBSan a crash, a leak or a read past
// a buffer ends the run; so does a start-up that does not end through the exit row, or a save
// that leaves anything but one complete file and, when the bytes did not load, those bytes
// kept aside.
#include "app/app_state.h"
#include "app/main_window.h"
#include "headless.h"
#include "settings_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>
using headless::escape;
using settings_bytes::settingsFile;
using settings_bytes::backupFile;

namespace {

constexpr unsigned keyboardSpeed = 31;
constexpr int heldKeyDowns = HoldThreshold(keyboardSpeed) + 1; // the first key-down that stores
const headless::Machine machine{.width = 64, .height = 48, .bitsPerPixel = 32, .keyboardSpeed = keyboardSpeed};

std::filesystem::path directory;
// Where the fuzzer's own findings go: the terminal, which the program's stdio no longer reaches.
FILE* findings = nullptr;

void RemoveDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void Check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(findings, "settings fuzzer: %s\n", what);
    std::abort();
}

void ResetProgram()
{
    delete[] appState.slots;
    appState = AppState{};
}

void Tap(unsigned key, char character)
{
    headless::KeyDown(key, character);
    headless::KeyUp(key);
}

// Everything the loaded values reach: the wheel both ways, a short and a long digit press,
// the nozzle ladder, one stroke with a timer tick, and the exit with a save.
void ScriptTheRun()
{
    headless::Wheel(120);
    headless::Wheel(120);
    headless::Wheel(-120);
    Tap('3', '3');
    for (int i = 0; i < heldKeyDowns; ++i)
        headless::KeyDown('2', '2');
    headless::KeyUp('2');
    headless::Type('+');
    headless::Type('-');
    headless::MoveTo(machine.width / 2, machine.height / 2);
    headless::Press(1);
    headless::Advance(100);
    headless::Release(1);
    headless::Type('s');
    headless::Type(escape);
}

std::vector<std::uint8_t> ReadBytes(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Entries()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("."), {}));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One directory for each fuzzing process, under TMPDIR, which run.sh puts on a tmpfs.
    std::string pattern = (std::filesystem::temp_directory_path() / "zorbatik-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "no private directory");
    directory = pattern;
    std::filesystem::current_path(directory);
    std::atexit(RemoveDirectory);
    // The program tells the terminal of every file that does not load, and most inputs do not:
    // its stdio goes to /dev/null. The sanitizers and libFuzzer write to the descriptor itself.
    findings = stderr;
    stderr = std::fopen("/dev/null", "w");
    Check(stderr != nullptr, "no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::filesystem::remove(backupFile);
    {
        std::ofstream out(settingsFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    headless::Reset(machine);
    ResetProgram();
    ScriptTheRun();
    const headless::Outcome outcome =
        headless::Run([] { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); });
    Check(outcome.ended && outcome.exitCode == 0, "the run did not end through the exit row with 0");

    // Whatever loaded, "s" saved it: one file of 3N + 54 bytes, with the count of a file that
    // loaded and the first start's ring of one that did not, whose bytes are kept aside whole.
    const bool loads = size > 0 && size >= 3u * data[0] + 54u;
    const std::vector<std::uint8_t> saved = ReadBytes(settingsFile);
    Check(!saved.empty() && saved[0] == (loads ? data[0] : settings_bytes::defaultSlots.size()),
          "the saved file has the wrong count");
    Check(saved.size() == 3u * saved[0] + 54u, "the saved file is not complete");
    Check(loads || ReadBytes(backupFile) == std::vector<std::uint8_t>(data, data + size),
          "the file that did not load was not kept aside");
    Check(Entries() == (loads ? 1u : 2u), "the save left a file behind");
    ResetProgram();
    return 0;
}
