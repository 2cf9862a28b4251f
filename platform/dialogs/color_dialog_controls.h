// The color dialog's controls and what the keyboard and the mouse do to them, whatever draws
// them: the chosen color both ways (red, green and blue; hue, luminosity and saturation), the
// sixteen custom colors, the six number fields as typed, the focus and the button held down.
#pragma once

#include "dialogs/color_conversion.h"
#include "dialogs/color_dialog_layout.h"

#include <array>
#include <string>

namespace dialogs {

struct NumberField {
    std::string text;
    int caret = 0;
    bool selected = false; // the whole text, which typing replaces
};

struct ColorDialogState {
    COLORREF color = 0;
    // Kept beside the color: a grey keeps the hue it was given, and so do the field's markers.
    Hls hls{};
    std::array<COLORREF, customCount> custom{};
    int basicCell = 0;
    bool basicChosen = false; // the color is that cell's
    int customCell = 0;       // where "Add to Custom Colors" puts the color
    Control focus = Control::Red;
    std::array<NumberField, numberFields.size()> fields;
    Control held = Control::Count; // the button, field or bar the mouse holds
    bool heldInside = false;
};

enum class Outcome { Unchanged, Changed, Accepted, Cancelled };

struct KeyInput {
    unsigned virtualKey = 0;
    char character = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

ColorDialogState OpenState(COLORREF initial, const COLORREF custom[customCount]);
// The part that shows as the default button: the focused button, else OK.
Control DefaultButton(const ColorDialogState& state);
// The values of the number fields, in numberFields' order.
std::array<int, numberFields.size()> FieldValues(const ColorDialogState& state);

Outcome PressKey(ColorDialogState& state, const KeyInput& key);
Outcome PressMouse(ColorDialogState& state, const Layout& layout, int x, int y);
Outcome MoveMouse(ColorDialogState& state, const Layout& layout, int x, int y);
Outcome ReleaseMouse(ColorDialogState& state, const Layout& layout, int x, int y);

// Where the field's marker and the bar's arrow point for the hue, saturation and luminosity.
int FieldX(const Layout& layout, int hue);
int FieldY(const Layout& layout, int saturation);
int BarY(const Layout& layout, int luminosity);

} // namespace dialogs
