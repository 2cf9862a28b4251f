// Start-up, the message loop and the rows of the window procedure that the shell owns.
#include "program_harness.h"

#include "app/main_window.h"

#include <filesystem>

using harness::ProgramTest;
using harness::RunProgram;

namespace {

class Startup : public ProgramTest {};

TEST_F(Startup, EscapeEndsTheProcessWithZeroAndWritesNoFileWithoutSaving)
{
    headless::Type(0x1B);
    const headless::Outcome outcome = RunProgram();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists("settings.dat"));
}

} // namespace
