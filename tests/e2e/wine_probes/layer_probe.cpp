// The layer cases under a Win32 implementation: one line a case, "ok" where the answer is
// Windows', "WINE" where it is the one the table records for Wine, "FAIL" otherwise, with what
// was answered; then the number of cases. Exits with the number of FAIL lines.
#include "layer_cases.h"

#include <cstdio>

namespace {

bool PressKey(HWND window, UINT virtualKey)
{
    SetForegroundWindow(window);
    SetFocus(window);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = static_cast<WORD>(virtualKey);
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
    // The keys reach the thread's queue through the system's input thread, in a while.
    for (int tries = 0; tries < 100; ++tries) {
        if (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY)
            return true;
        Sleep(10);
    }
    return false;
}

bool SetReadOnly(const char* path, bool readOnly)
{
    return SetFileAttributesA(path, readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

void Busy(DWORD ms) { Sleep(ms); }

bool Folder(const char* path, bool made) { return (made ? CreateDirectoryA(path, nullptr) : RemoveDirectoryA(path)) != 0; }

} // namespace

int main()
{
    const layer_cases::Side side{PressKey, SetReadOnly, Busy, Folder};
    int failed = 0;
    for (std::size_t i = 0; i < layer_cases::caseCount; ++i) {
        const layer_cases::Case& c = layer_cases::cases[i];
        const std::string seen = c.run(side);
        const char* status = seen == c.windows ? "ok" : c.wine && seen == c.wine ? "WINE" : "FAIL";
        std::printf("%s %s: %s\n", status, c.name, seen.c_str());
        if (status[0] == 'F') {
            std::printf("  Windows answers: %s\n", c.windows);
            ++failed;
        }
        std::fflush(stdout);
    }
    // The last line: how many cases the table holds, so that a probe stopped short shows.
    std::printf("cases %u\n", static_cast<unsigned>(layer_cases::caseCount));
    return failed;
}
