// Where the parts of the color dialog lie: the system dialog's own arrangement at 96 dots per
// inch, scaled. Everything in pixels from the dialog's top left corner.
#pragma once

#include <array>
#include <string_view>

namespace dialogs {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    Box Inset(int by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }
};

// Every control and label, in the dialog's own order: the order Alt and a letter searches in.
enum class Control {
    BasicLabel, CustomLabel, SolidLabel,
    RedLabel, Red, GreenLabel, Green, BlueLabel, Blue,
    HueLabel, Hue, SatLabel, Sat, LumLabel, Lum,
    Basic, Custom, Field, Bar, Preview,
    Ok, Cancel, Add, Define,
    Count
};
constexpr int controlCount = static_cast<int>(Control::Count);

// The six number fields, in the order of their values below.
constexpr std::array<Control, 6> numberFields{Control::Red, Control::Green, Control::Blue,
                                              Control::Hue, Control::Sat,   Control::Lum};
// Tab's way round the dialog.
constexpr std::array<Control, 13> tabOrder{Control::Red,   Control::Green, Control::Blue,   Control::Hue,
                                           Control::Sat,   Control::Lum,   Control::Basic,  Control::Custom,
                                           Control::Field, Control::Bar,   Control::Ok,     Control::Cancel,
                                           Control::Add};

// A control's text, "&" before the letter that Alt takes it by; empty for those without one.
std::string_view ControlText(Control part);
// The letter of a text that Alt takes it by, in lower case; 0 when it has none.
char Mnemonic(std::string_view text);
bool IsButton(Control part);
bool IsNumberField(Control part);

constexpr int customCount = 16;
constexpr int customColumns = 8;

struct Layout {
    double scale = 1;
    int width = 0;
    int height = 0;
    // The width of one line of a frame; edges of two lines, as sunken fields have.
    int line = 1;
    // The text's size in pixels, its em.
    int fontPixels = 11;

    Box Of(Control part) const;
    Box BasicCell(int index) const;
    Box CustomCell(int index) const;
    // The hue and saturation field and the luminosity bar within their frames; the strip
    // beside the bar where its arrow points.
    Box FieldInside() const { return Of(Control::Field).Inset(2 * line); }
    Box BarInside() const { return Of(Control::Bar).Inset(2 * line); }
    Box BarArrowStrip() const;

    int Scaled(int pixels) const;
};

// The dialog at 96 dots per inch times the scale.
Layout MakeLayout(double scale);
// The largest scale up to the one wanted at which the dialog, with room for a frame around
// it, fits the area.
double FittingScale(double wanted, int areaWidth, int areaHeight);

} // namespace dialogs
