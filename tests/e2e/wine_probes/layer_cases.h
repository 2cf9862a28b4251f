// Answers of the Win32 calls that the program relies on, as cases with the answer Windows
// gives. The same cases run in the Windows build under Wine (layer_probe.cpp) and in the unit
// tests against our layer (tests/unit/layer_cases_test.cpp), so both sides meet one table.
#pragma once

#include "display/win32.h"

#include <cstddef>
#include <string>

namespace layer_cases {

// What each side does by its own means: the system's on Windows, the in-memory machine's in
// the unit tests.
struct Side {
    // A key pressed and released over the window, as the keyboard sends it; true once it
    // waits in the window's queue.
    bool (*pressKey)(HWND window, UINT virtualKey);
    // Gives a file the read-only attribute, or takes it away.
    bool (*setReadOnly)(const char* path, bool readOnly);
    // Time passes while the thread is busy, not waiting for messages.
    void (*busy)(DWORD ms);
    // Makes a folder, or removes it.
    bool (*folder)(const char* path, bool made);
};

struct Case {
    const char* name;
    std::string (*run)(const Side& side); // what the calls answered, in words
    const char* windows;                  // what Windows answers
    const char* wine;                     // what Wine answers where it differs, or null
};

extern const Case cases[];
extern const std::size_t caseCount;

} // namespace layer_cases
