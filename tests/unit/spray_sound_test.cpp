// The spray sound cues on the virtual clock: what starts and stops when a stroke is pressed,
// held, released and muted.
#include "program_harness.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using harness::ProgramTest;

namespace {

constexpr DWORD loopFlags = SND_RESOURCE | SND_NOSTOP | SND_LOOP | SND_NODEFAULT | SND_ASYNC;

// The sounds as lines such as "300 start IDW_SPRAY loop" and "500 stop".
std::vector<std::string> Timeline()
{
    std::vector<std::string> lines;
    for (const headless::SoundEvent& event : headless::Sounds()) {
        std::ostringstream line;
        line << event.timeMs << (event.start ? " start " + event.label : " stop") << (event.loop ? " loop" : "");
        lines.push_back(line.str());
    }
    return lines;
}

// "settings.dat" as a first start would leave it, but with this muted byte.
void WriteSettingsMuted(std::uint8_t muted)
{
    std::vector<std::uint8_t> bytes{2, 0, 0, muted, 19, 0, 255, 0, 0};
    bytes.resize(3 * 2 + 54, 0);
    harness::WriteBytes("settings.dat", bytes);
}

// A stroke written as words: "press", "release", "move", "m", "right" (a right click, whose
// dialog is cancelled), "nodc" (from here on the screen's device context cannot be had) and
// "wait:ms".
void Script(const std::string& steps)
{
    std::istringstream words(steps);
    for (std::string word; words >> word;) {
        if (word == "press")
            headless::Press(1);
        else if (word == "release")
            headless::Release(1);
        else if (word == "move")
            headless::MoveTo(120, 80);
        else if (word == "m")
            headless::Type('m');
        else if (word == "right") {
            headless::Press(3);
            headless::DialogCancel();
            headless::Release(3);
        } else if (word == "nodc")
            headless::Call([] { headless::FailCalls({{"GetDC", 0}}); });
        else if (word.starts_with("wait:"))
            headless::Advance(static_cast<std::uint32_t>(std::stoul(word.substr(5))));
        else
            ADD_FAILURE() << "unknown step " << word;
    }
}

struct CueCase {
    const char* name;
    int mutedByte; // -1: no settings file, a first start
    const char* steps;
    std::vector<std::string> timeline;
};

void PrintTo(const CueCase& c, std::ostream* out) { *out << c.name; }

class SprayCues : public ProgramTest, public ::testing::WithParamInterface<CueCase> {};

TEST_P(SprayCues, PlayOnTheVirtualClockAsTheStrokeGoes)
{
    const CueCase& c = GetParam();
    if (c.mutedByte >= 0)
        WriteSettingsMuted(static_cast<std::uint8_t>(c.mutedByte));
    Script(c.steps);
    headless::Advance(1000);
    harness::RunProgram();
    EXPECT_EQ(Timeline(), c.timeline);
}

// The fade-in lasts 280 ms and the fade-out 175 ms; the timer ticks every 100 ms from the press.
INSTANTIATE_TEST_SUITE_P(
    Strokes, SprayCues,
    ::testing::Values(
        CueCase{"press, hold and release: the loop starts at the first tick after the fade-in and never restarts",
                -1,
                "press wait:1000 release",
                {"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "1000 stop", "1000 start IDW_FADEOUT"}},
        CueCase{"press and release within 280 ms: the fade-out cuts the fade-in off",
                -1,
                "press wait:150 release",
                {"0 start IDW_FADEIN", "150 stop", "150 start IDW_FADEOUT"}},
        CueCase{"a movement after the fade-in starts the loop before the next tick",
                -1,
                "press wait:290 move wait:100 release",
                {"0 start IDW_FADEIN", "290 start IDW_SPRAY loop", "390 stop", "390 start IDW_FADEOUT"}},
        CueCase{"a press during the fade-out: no fade-in, the loop at the first tick after it",
                -1,
                "press wait:400 release wait:100 press wait:300 release",
                {"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "400 stop", "400 start IDW_FADEOUT",
                 "600 start IDW_SPRAY loop", "800 stop", "800 start IDW_FADEOUT"}},
        CueCase{"muting while spraying stops the loop; unmuting starts it at the next tick, without a fade-in",
                -1,
                "press wait:400 m wait:150 m wait:100 release",
                {"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "400 stop", "600 start IDW_SPRAY loop", "650 stop",
                 "650 start IDW_FADEOUT"}},
        CueCase{"a release while idle plays the fade-out", -1, "release", {"0 start IDW_FADEOUT"}},
        CueCase{"a right click while idle ends no stroke and plays nothing", -1, "right wait:100", {}},
        CueCase{"a right click while spraying ends the stroke with the fade-out", -1, "press wait:400 right wait:100",
                {"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "400 stop", "400 start IDW_FADEOUT"}},
        CueCase{"without the screen's device context the stroke paints nothing but still asks for the loop", -1,
                "nodc press wait:400 release",
                {"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "400 stop", "400 start IDW_FADEOUT"}},
        CueCase{"a muted byte of 7 mutes until m", 7, "press wait:150 release m press wait:350 release",
                {"150 start IDW_FADEIN", "450 start IDW_SPRAY loop", "500 stop", "500 start IDW_FADEOUT"}}));

TEST_F(SprayCues, WhileMutedNoCueCallsPlaySoundAtAll)
{
    WriteSettingsMuted(1);
    Script("press wait:500 move wait:50 release wait:100 press wait:50 release release");
    // The strokes were handled: their red is on the screen.
    headless::Call([] { EXPECT_EQ(headless::ScreenPixel(120, 80), RGB(255, 0, 0)); });
    harness::RunProgram();
    EXPECT_EQ(Timeline(), std::vector<std::string>{});
    const std::vector<std::string>& asked = platform::CallsAsked();
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "PlaySoundA"), asked.end());
}

// A sound that is not among the program's resources is silence, not a default sound.
TEST_F(SprayCues, AnUnknownSoundNameIsSilence)
{
    EXPECT_FALSE(PlaySoundA("IDW_NOSUCH", nullptr, loopFlags));
    EXPECT_EQ(Timeline(), std::vector<std::string>{});
}

// The loop's call failing takes the path a missing "IDW_SPRAY" takes: silence while held,
// with the fade-in before and the fade-out after, and the stroke paints as with sound.
TEST_F(SprayCues, WithoutTheLoopHoldingIsSilentAndTheStrokePaintsTheSame)
{
    const auto stroke = [](bool loopFails) {
        WriteSettingsMuted(0);
        headless::MoveTo(100, 50);
        headless::Press(1);
        headless::Call([loopFails] {
            if (loopFails)
                headless::FailCalls({{"PlaySoundA", 0}});
        });
        headless::Advance(500);
        headless::Call([] { headless::FailCalls({}); });
        headless::Release(1);
        harness::RunProgram();
        return std::vector<std::uint8_t>(headless::ScreenRow(0), headless::ScreenRow(headless::Machine{}.height));
    };
    const std::vector<std::uint8_t> withLoop = stroke(false);
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 start IDW_FADEIN", "300 start IDW_SPRAY loop", "500 stop",
                                                    "500 start IDW_FADEOUT"}));
    EXPECT_NE(std::count(withLoop.begin(), withLoop.end(), 0), static_cast<std::ptrdiff_t>(withLoop.size()));

    UseMachine({});
    const std::vector<std::uint8_t> withoutLoop = stroke(true);
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 start IDW_FADEIN", "500 start IDW_FADEOUT"}));
    EXPECT_EQ(withoutLoop, withLoop);
}

} // namespace
