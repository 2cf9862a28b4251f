// The layer cases against our layer on the in-memory machine: the very table that the
// Windows build's probe runs under Wine in the end-to-end suite.
#include "program_harness.h"

#include "layer_cases.h"

#include <cctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
using harness::ProgramTest;

namespace {

bool PressKey(HWND, UINT virtualKey)
{
    headless::KeyDown(virtualKey);
    headless::KeyUp(virtualKey);
    return true;
}

// The read-only attribute is a mode without any write bit.
bool SetReadOnly(const char* path, bool readOnly) { return chmod(path, readOnly ? 0444 : 0644) == 0; }

void Busy(DWORD ms) { headless::Busy(ms); }

bool Folder(const char* path, bool made) { return (made ? mkdir(path, 0755) : rmdir(path)) == 0; }

const layer_cases::Side side{PressKey, SetReadOnly, Busy, Folder};

std::vector<const layer_cases::Case*> AllCases()
{
    std::vector<const layer_cases::Case*> all;
    for (std::size_t i = 0; i < layer_cases::caseCount; ++i)
        all.push_back(&layer_cases::cases[i]);
    return all;
}

class LayerCase : public ProgramTest, public ::testing::WithParamInterface<const layer_cases::Case*> {};

TEST_P(LayerCase, AnswersAsWindowsDoes)
{
    const layer_cases::Case& c = *GetParam();
    std::string seen;
    const headless::Outcome outcome = headless::Run([&seen, &c] {
        seen = c.run(side);
        return 0;
    });
    ASSERT_TRUE(outcome.ended) << "the case waited for something that never came";
    EXPECT_EQ(seen, c.windows);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerCase, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param->name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
});

} // namespace
