// The color dialog's parts that no display is needed for: hue, luminosity and saturation both
// ways, the layout at two scales, and the controls as the keyboard and the mouse drive them.
#include "dialogs/color_dialog_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace dialogs;

namespace {

struct RgbToHlsRow {
    COLORREF color;
    Hls hls; // hue, luminosity, saturation
};

// What Windows' own conversion answers (shlwapi's ColorRGBToHLS, as Wine gives it): primaries,
// greys (their hue 160, their saturation 0), the ends of the range and colors in between.
constexpr std::array<RgbToHlsRow, 26> rgbToHls{{
    {RGB(255, 0, 0), {0, 120, 240}},     {RGB(255, 255, 0), {40, 120, 240}},   {RGB(0, 255, 0), {80, 120, 240}},
    {RGB(0, 255, 255), {120, 120, 240}}, {RGB(0, 0, 255), {160, 120, 240}},    {RGB(255, 0, 255), {200, 120, 240}},
    {RGB(0, 0, 0), {160, 0, 0}},         {RGB(1, 1, 1), {160, 1, 0}},          {RGB(128, 128, 128), {160, 120, 0}},
    {RGB(192, 192, 192), {160, 181, 0}}, {RGB(254, 254, 254), {160, 239, 0}},  {RGB(255, 255, 255), {160, 240, 0}},
    {RGB(1, 2, 3), {140, 2, 120}},       {RGB(200, 100, 50), {13, 118, 144}},  {RGB(12, 200, 120), {103, 100, 213}},
    {RGB(64, 128, 255), {147, 150, 240}}, {RGB(0, 0, 1), {160, 0, 240}},       {RGB(254, 254, 255), {160, 240, 240}},
    {RGB(128, 64, 64), {0, 90, 80}},     {RGB(255, 128, 192), {220, 180, 240}}, {RGB(0, 128, 64), {100, 60, 240}},
    {RGB(64, 0, 128), {180, 60, 240}},   {RGB(255, 7, 0), {1, 120, 240}},      {RGB(10, 250, 30), {83, 122, 230}},
    {RGB(99, 33, 180), {178, 100, 166}}, {RGB(240, 240, 10), {40, 118, 221}},
}};

struct HlsToRgbRow {
    Hls hls;
    COLORREF color;
};

// The other way (shlwapi's ColorHLSToRGB): a saturation of 0 is grey whatever the hue.
constexpr std::array<HlsToRgbRow, 20> hlsToRgb{{
    {{0, 120, 240}, RGB(255, 0, 0)},     {{40, 120, 240}, RGB(255, 255, 0)},  {{80, 120, 240}, RGB(0, 255, 0)},
    {{120, 120, 240}, RGB(0, 255, 255)}, {{160, 120, 240}, RGB(0, 0, 255)},   {{200, 120, 240}, RGB(255, 0, 255)},
    {{0, 0, 0}, RGB(0, 0, 0)},           {{0, 240, 0}, RGB(255, 255, 255)},   {{100, 60, 0}, RGB(63, 63, 63)},
    {{160, 181, 0}, RGB(192, 192, 192)}, {{20, 10, 200}, RGB(19, 11, 2)},     {{40, 60, 120}, RGB(96, 96, 32)},
    {{239, 239, 240}, RGB(255, 253, 253)}, {{239, 120, 240}, RGB(255, 0, 6)}, {{13, 118, 144}, RGB(201, 99, 50)},
    {{103, 100, 213}, RGB(12, 201, 120)}, {{147, 150, 240}, RGB(64, 126, 255)}, {{60, 200, 60}, RGB(213, 223, 202)},
    {{220, 30, 30}, RGB(36, 28, 32)},    {{180, 240, 120}, RGB(255, 255, 255)},
}};

std::string Hex(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

TEST(ColorConversion, RedGreenAndBlueToHueLuminosityAndSaturationAsWindowsConvertsThem)
{
    for (const RgbToHlsRow& row : rgbToHls) {
        const Hls hls = RgbToHls(row.color);
        EXPECT_EQ(hls, row.hls) << Hex(row.color) << " gives " << hls.hue << " " << hls.luminosity << " "
                                << hls.saturation;
    }
}

TEST(ColorConversion, HueLuminosityAndSaturationToRedGreenAndBlueAsWindowsConvertsThem)
{
    for (const HlsToRgbRow& row : hlsToRgb)
        EXPECT_EQ(Hex(HlsToRgb(row.hls)), Hex(row.color))
            << row.hls.hue << " " << row.hls.luminosity << " " << row.hls.saturation;
}

// --- The layout ------------------------------------------------------------------------------

TEST(ColorDialogLayout, TwiceTheScaleDoublesEveryPartAndItsText)
{
    const Layout one = MakeLayout(1), two = MakeLayout(2);
    EXPECT_EQ(one.width, 525);
    EXPECT_EQ(one.height, 301);
    EXPECT_EQ(two.width, 1050);
    EXPECT_EQ(two.fontPixels, 2 * one.fontPixels);
    EXPECT_EQ(two.line, 2);
    for (int i = 0; i < controlCount; ++i) {
        const Box a = one.Of(static_cast<Control>(i)), b = two.Of(static_cast<Control>(i));
        EXPECT_EQ(b.x, 2 * a.x);
        EXPECT_EQ(b.y, 2 * a.y);
        EXPECT_EQ(b.width, 2 * a.width);
        EXPECT_EQ(b.height, 2 * a.height);
        EXPECT_LE(b.x + b.width, two.width) << "part " << i;
        EXPECT_LE(b.y + b.height, two.height) << "part " << i;
    }
    for (int i = 0; i < 48; ++i) {
        EXPECT_TRUE(one.Of(Control::Basic).Contains(one.BasicCell(i).x, one.BasicCell(i).y)) << "basic cell " << i;
        EXPECT_TRUE(two.Of(Control::Basic).Contains(two.BasicCell(i).x + two.BasicCell(i).width - 1,
                                                 two.BasicCell(i).y + two.BasicCell(i).height - 1));
    }
}

TEST(ColorDialogLayout, TheScaleShrinksToFitASmallScreenWithItsFrame)
{
    EXPECT_DOUBLE_EQ(FittingScale(2, 3840, 2160), 2);
    EXPECT_DOUBLE_EQ(FittingScale(1, 1024, 768), 1);
    const double fits = FittingScale(2, 1024, 768);
    EXPECT_LT(fits, 2);
    const Layout layout = MakeLayout(fits);
    EXPECT_LE(layout.width + 16, 1024);
    EXPECT_LE(layout.height + 48, 768);
}

// --- The controls ----------------------------------------------------------------------------

std::array<COLORREF, customCount> Customs()
{
    std::array<COLORREF, customCount> custom{};
    for (int i = 0; i < customCount; ++i)
        custom[static_cast<std::size_t>(i)] = RGB(10 * i, 0, 255 - 10 * i);
    return custom;
}

struct Dialog : ::testing::Test {
    std::array<COLORREF, customCount> custom = Customs();
    ColorDialogState state = OpenState(RGB(255, 0, 0), custom.data());
    Layout layout = MakeLayout(1);

    Outcome Key(unsigned virtualKey, char character = 0) { return PressKey(state, {virtualKey, character}); }
    Outcome Shifted(unsigned virtualKey) { return PressKey(state, {virtualKey, 0, true}); }
    Outcome Alt(char letter) { return PressKey(state, {static_cast<unsigned>(letter - 'a' + 'A'), letter, false, false, true}); }
    Outcome Type(const std::string& text)
    {
        Outcome last = Outcome::Unchanged;
        for (char c : text)
            last = Key(c >= '0' && c <= '9' ? static_cast<unsigned>(c) : static_cast<unsigned>(c - 'a' + 'A'), c);
        return last;
    }
    std::string Text(Control field) const
    {
        for (std::size_t i = 0; i < numberFields.size(); ++i)
            if (numberFields[i] == field)
                return state.fields[i].text;
        return "?";
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const NumberField& field : state.fields)
            texts.push_back(field.text);
        return texts;
    }
    Outcome Click(const Box& box)
    {
        const int x = box.x + box.width / 2, y = box.y + box.height / 2;
        PressMouse(state, layout, x, y);
        return ReleaseMouse(state, layout, x, y);
    }
};

TEST_F(Dialog, OpensOnTheColorWithTheRedFieldFocusedAndSelectedAndItsBasicCellChosen)
{
    EXPECT_EQ(Texts(), (std::vector<std::string>{"255", "0", "0", "0", "240", "120"}));
    EXPECT_EQ(state.focus, Control::Red);
    EXPECT_TRUE(state.fields[0].selected);
    EXPECT_TRUE(state.basicChosen);
    EXPECT_EQ(state.basicCell, 8);
    EXPECT_EQ(state.custom, custom);
    const ColorDialogState other = OpenState(RGB(1, 2, 3), custom.data());
    EXPECT_FALSE(other.basicChosen);
    EXPECT_EQ(DefaultButton(other), Control::Ok);
}

TEST_F(Dialog, TabAndShiftTabGoRoundEveryControlInOneFixedOrder)
{
    const std::vector<Control> forward{Control::Green, Control::Blue,  Control::Hue,    Control::Sat, Control::Lum,
                                    Control::Basic, Control::Custom, Control::Field, Control::Bar, Control::Ok,
                                    Control::Cancel, Control::Add,  Control::Red};
    std::vector<Control> seen;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(Key(VK_TAB), Outcome::Changed);
        seen.push_back(state.focus);
    }
    EXPECT_EQ(seen, forward);
    seen.clear();
    for (std::size_t i = 0; i < forward.size(); ++i) {
        Shifted(VK_TAB);
        seen.push_back(state.focus);
    }
    const std::vector<Control> backward{Control::Add, Control::Cancel, Control::Ok,    Control::Bar, Control::Field,
                                     Control::Custom, Control::Basic, Control::Lum, Control::Sat, Control::Hue,
                                     Control::Blue, Control::Green, Control::Red};
    EXPECT_EQ(seen, backward);
}

TEST_F(Dialog, DigitsTypedIntoAFieldSetTheColorAsTheyAreTypedAndTheOtherFieldsFollow)
{
    Key(VK_TAB); // Green, selected
    EXPECT_TRUE(state.fields[1].selected);
    const std::vector<std::pair<std::string, COLORREF>> steps{{"1", RGB(255, 1, 0)}, {"2", RGB(255, 12, 0)},
                                                              {"8", RGB(255, 128, 0)}};
    for (const auto& [digit, color] : steps) {
        EXPECT_EQ(Type(digit), Outcome::Changed);
        EXPECT_EQ(Hex(state.color), Hex(color)) << "after " << digit;
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{"255", "128", "0", "20", "240", "120"}));
    // A fourth digit does not fit; letters are not taken.
    EXPECT_EQ(Type("5"), Outcome::Unchanged);
    EXPECT_EQ(Type("x"), Outcome::Unchanged);
    EXPECT_EQ(Text(Control::Green), "128");
}

TEST_F(Dialog, AValueBeyondAFieldsRangeIsWrittenBackAsTheMost)
{
    struct Case {
        int tabs;
        std::string typed;
        std::string shown;
    };
    // Red, green, blue to 255; hue to 239; saturation and luminosity to 240.
    for (const Case& c : std::vector<Case>{{0, "300", "255"}, {2, "999", "255"}, {3, "250", "239"},
                                           {4, "241", "240"}, {5, "700", "240"}}) {
        state = OpenState(RGB(10, 20, 30), custom.data());
        for (int i = 0; i < c.tabs; ++i)
            Key(VK_TAB);
        Type(c.typed);
        EXPECT_EQ(Text(state.focus), c.shown) << c.typed << " after " << c.tabs << " tabs";
    }
}

TEST_F(Dialog, HueSaturationAndLuminosityTypedSetTheRedGreenAndBlueAndAGreyKeepsItsHue)
{
    for (int i = 0; i < 3; ++i)
        Key(VK_TAB);
    Type("80"); // hue of green
    EXPECT_EQ(Hex(state.color), "00FF00");
    Key(VK_TAB);
    Type("0"); // no saturation: grey, the hue kept
    EXPECT_EQ(Hex(state.color), "7F7F7F");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"127", "127", "127", "80", "0", "120"}));
    Key(VK_TAB);
    Type("240");
    EXPECT_EQ(Hex(state.color), "FFFFFF");
}

TEST_F(Dialog, BackspaceDeleteAndTheCaretEditTheTextAndAnEmptyFieldCountsAsNought)
{
    Key(VK_TAB);
    Type("123");
    Key(VK_LEFT);
    EXPECT_EQ(Key(VK_BACK), Outcome::Changed); // "13"
    EXPECT_EQ(Text(Control::Green), "13");
    Key(VK_HOME);
    Key(VK_DELETE); // "3"
    EXPECT_EQ(Hex(state.color), "FF0300");
    Key(VK_END);
    Type("9"); // "39"
    EXPECT_EQ(Hex(state.color), "FF2700");
    Key(VK_BACK);
    Key(VK_BACK);
    EXPECT_EQ(Text(Control::Green), "");
    EXPECT_EQ(Hex(state.color), "FF0000");
    EXPECT_EQ(Key(VK_BACK), Outcome::Unchanged);
}

TEST_F(Dialog, ArrowsMoveWithinTheGridsTakingEachCellsColorAndStopAtTheEdges)
{
    Alt('b');
    Alt('b'); // the second B: the basic colors
    ASSERT_EQ(state.focus, Control::Basic);
    EXPECT_EQ(state.basicCell, 8);
    Key(VK_RIGHT);
    EXPECT_EQ(Hex(state.color), "FFFF00");
    Key(VK_DOWN);
    EXPECT_EQ(state.basicCell, 17);
    EXPECT_EQ(Hex(state.color), "FF8040");
    EXPECT_EQ(Texts()[0], "255");
    EXPECT_EQ(Key(VK_END), Outcome::Changed);
    EXPECT_EQ(Hex(state.color), "FFFFFF");
    EXPECT_EQ(Key(VK_DOWN), Outcome::Unchanged);
    EXPECT_EQ(Key(VK_RIGHT), Outcome::Unchanged);
    Key(VK_TAB); // the custom colors
    Key(VK_DOWN);
    EXPECT_EQ(state.customCell, 8);
    EXPECT_EQ(Hex(state.color), Hex(custom[8]));
    EXPECT_FALSE(state.basicChosen);
    EXPECT_EQ(Key(VK_UP), Outcome::Changed);
    EXPECT_EQ(Key(VK_UP), Outcome::Unchanged);
    EXPECT_EQ(Key(VK_LEFT), Outcome::Unchanged);
}

TEST_F(Dialog, ArrowsMoveTheHueAndSaturationInTheFieldAndTheLuminosityInTheBar)
{
    Click(layout.Of(Control::Field)); // then the arrows from where the click put them
    const Hls clicked = state.hls;
    Key(VK_RIGHT);
    EXPECT_EQ(state.hls.hue, clicked.hue + 1);
    PressKey(state, {VK_UP, 0, false, true});
    EXPECT_EQ(state.hls.saturation, clicked.saturation + 10);
    Key(VK_HOME);
    EXPECT_EQ(state.hls.hue, 0);
    Key(VK_LEFT);
    EXPECT_EQ(state.hls.hue, 0);
    Key(VK_TAB); // the bar
    Key(VK_HOME);
    EXPECT_EQ(Hex(state.color), "FFFFFF");
    Key(VK_DOWN);
    Key(VK_NEXT);
    EXPECT_EQ(state.hls.luminosity, 229);
    Key(VK_END);
    EXPECT_EQ(Hex(state.color), "000000");
    EXPECT_EQ(Texts()[5], "0");
}

TEST_F(Dialog, AltAndALabelsLetterGoesToWhatItNamesAndTwoWithOneLetterTakeTurns)
{
    struct Step {
        char letter;
        Control focus;
    };
    for (const Step& step : std::vector<Step>{{'g', Control::Green}, {'b', Control::Blue}, {'b', Control::Basic},
                                              {'c', Control::Custom}, {'h', Control::Hue}, {'s', Control::Sat},
                                              {'l', Control::Lum}, {'r', Control::Red}}) {
        EXPECT_EQ(Alt(step.letter), Outcome::Changed);
        EXPECT_EQ(state.focus, step.focus) << "Alt+" << step.letter;
    }
    EXPECT_TRUE(state.fields[0].selected);
    // Alt+A presses "Add to Custom Colors"; the disabled "Define Custom Colors" does nothing.
    EXPECT_EQ(Alt('a'), Outcome::Changed);
    EXPECT_EQ(Hex(state.custom[0]), "FF0000");
    EXPECT_EQ(Alt('d'), Outcome::Unchanged);
    EXPECT_EQ(Alt('z'), Outcome::Unchanged);
    // Where the focus takes no typing, the letter alone does it; in a field it is not typed.
    Key(VK_TAB);
    Type("x");
    EXPECT_EQ(state.focus, Control::Green);
    Alt('c');
    Type("g");
    EXPECT_EQ(state.focus, Control::Green);
}

TEST_F(Dialog, AddPutsTheColorIntoTheChosenCustomCellAndMovesOn)
{
    Alt('c');
    Key(VK_RIGHT);
    Key(VK_RIGHT); // custom cell 2
    Alt('r');
    Type("7");
    EXPECT_EQ(Alt('a'), Outcome::Changed);
    EXPECT_EQ(Hex(state.custom[2]), Hex(RGB(7, 0, 235)));
    EXPECT_EQ(state.customCell, 3);
    state.customCell = 15;
    Alt('a');
    EXPECT_EQ(state.customCell, 0);
}

TEST_F(Dialog, ReturnPressesTheDefaultButtonEscapeCancelsAndSpacePressesAFocusedButton)
{
    EXPECT_EQ(Key(VK_RETURN), Outcome::Accepted);
    EXPECT_EQ(Key(VK_ESCAPE), Outcome::Cancelled);
    EXPECT_EQ(Key(VK_SPACE, ' '), Outcome::Unchanged); // in the Red field
    while (state.focus != Control::Ok)
        Key(VK_TAB);
    EXPECT_EQ(Key(VK_SPACE, ' '), Outcome::Accepted);
    Key(VK_TAB);
    EXPECT_EQ(DefaultButton(state), Control::Cancel);
    EXPECT_EQ(Key(VK_RETURN), Outcome::Cancelled);
    EXPECT_EQ(Key(VK_SPACE, ' '), Outcome::Cancelled);
    Key(VK_TAB);
    EXPECT_EQ(Key(VK_SPACE, ' '), Outcome::Changed);
    EXPECT_EQ(Hex(state.custom[0]), "FF0000");
}

TEST_F(Dialog, AClickTakesABasicOrCustomColorAndTheFieldAndBarTakeTheirPoint)
{
    Click(layout.BasicCell(41));
    EXPECT_EQ(Hex(state.color), "808000");
    EXPECT_EQ(state.focus, Control::Basic);
    EXPECT_EQ(Texts()[0], "128");
    Click(layout.CustomCell(5));
    EXPECT_EQ(Hex(state.color), Hex(custom[5]));
    const Box field = layout.FieldInside();
    PressMouse(state, layout, field.x, field.y);
    EXPECT_EQ(state.hls.hue, 0);
    EXPECT_EQ(state.hls.saturation, 240);
    // Dragged beyond its corner, the field holds at its far end.
    MoveMouse(state, layout, field.x + field.width + 40, field.y + field.height + 40);
    EXPECT_EQ(state.hls.hue, hueMax);
    EXPECT_EQ(state.hls.saturation, 0);
    ReleaseMouse(state, layout, 0, 0);
    EXPECT_EQ(MoveMouse(state, layout, field.x, field.y), Outcome::Unchanged);
    const Box bar = layout.BarInside();
    PressMouse(state, layout, layout.BarArrowStrip().x + 2, bar.y);
    EXPECT_EQ(state.focus, Control::Bar);
    EXPECT_EQ(state.hls.luminosity, 240);
    ReleaseMouse(state, layout, 0, 0);
    EXPECT_EQ(FieldX(layout, 0), field.x);
    EXPECT_EQ(FieldX(layout, hueMax), field.x + field.width - 1);
    EXPECT_EQ(FieldY(layout, 0), field.y + field.height - 1);
    EXPECT_EQ(BarY(layout, 240), bar.y);
}

TEST_F(Dialog, AButtonActsWhenReleasedOverItAndAFieldTakesTheFocusWhereClicked)
{
    const Box ok = layout.Of(Control::Ok);
    PressMouse(state, layout, ok.x + 4, ok.y + 4);
    EXPECT_TRUE(state.heldInside);
    EXPECT_EQ(MoveMouse(state, layout, ok.x - 10, ok.y), Outcome::Changed);
    EXPECT_FALSE(state.heldInside);
    EXPECT_EQ(ReleaseMouse(state, layout, ok.x - 10, ok.y), Outcome::Changed);
    EXPECT_EQ(Click(layout.Of(Control::Cancel)), Outcome::Cancelled);
    EXPECT_EQ(Click(layout.Of(Control::Ok)), Outcome::Accepted);
    Click(layout.Of(Control::Lum));
    EXPECT_EQ(state.focus, Control::Lum);
    EXPECT_FALSE(state.fields[5].selected);
    Type("0"); // a fourth digit does not fit
    EXPECT_EQ(Text(Control::Lum), "120");
    EXPECT_EQ(Click(layout.Of(Control::Define)), Outcome::Unchanged);
}

} // namespace
