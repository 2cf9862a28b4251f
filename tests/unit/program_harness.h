// Runs the program on the headless machine: a fresh state record and a private working
// directory for every test, so "settings.dat" is the test's own.
#pragma once

#include "app/app_state.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace harness {

// The state record as the program finds it when loaded.
void ResetProgram();

// WinMain to its end, or until the script runs out.
headless::Outcome RunProgram();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The names in the working directory, sorted: shows a file left behind.
std::vector<std::string> DirectoryEntries();

// A test with its own machine and directory.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new machine of another size or depth, with the program reset as well.
    void UseMachine(const headless::Machine& machine);

    std::filesystem::path directory;

private:
    std::filesystem::path previous;
};

} // namespace harness
