// The color dialog's controls as the system's dialog behaves: Tab and Shift+Tab go round in a
// fixed order, Alt and a label's letter (or the letter alone where the focus takes no typing)
// goes to what the label names, arrows move within the grids, the field and the bar, a number
// field takes digits and sets the color as it is typed, Return presses the default button,
// Escape cancels and Space presses the focused button.
#include "dialogs/color_dialog_controls.h"

#include <algorithm>
#include <cctype>

namespace dialogs {
namespace {

constexpr int maxDigits = 3;
constexpr int bigStep = 10;

constexpr std::size_t FieldIndex(Control part)
{
    for (std::size_t i = 0; i < numberFields.size(); ++i)
        if (numberFields[i] == part)
            return i;
    return numberFields.size();
}

constexpr int FieldMax(std::size_t index) { return index < 3 ? 255 : index == 3 ? hueMax : hlsMax; }

int ChannelOf(COLORREF color, std::size_t index) { return static_cast<int>((color >> (8 * index)) & 0xFF); }

std::array<int, numberFields.size()> ValuesOf(const ColorDialogState& state)
{
    return {ChannelOf(state.color, 0), ChannelOf(state.color, 1), ChannelOf(state.color, 2),
            state.hls.hue,            state.hls.saturation,      state.hls.luminosity};
}

// The fields show the color anew, all but the one being typed in.
void ShowValues(ColorDialogState& state, std::size_t exceptIndex = numberFields.size())
{
    const auto values = ValuesOf(state);
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
        if (i == exceptIndex)
            continue;
        NumberField& field = state.fields[i];
        field.text = std::to_string(values[i]);
        field.caret = static_cast<int>(field.text.size());
        field.selected = state.focus == numberFields[i];
    }
}

// A color taken whole (from a cell); a basic cell marks itself chosen after.
void SetColor(ColorDialogState& state, COLORREF color)
{
    state.color = color & 0x00FFFFFF;
    state.basicChosen = false;
    state.hls = RgbToHls(state.color);
    ShowValues(state);
}

void SetHls(ColorDialogState& state, Hls hls, std::size_t typedIndex = numberFields.size())
{
    hls.hue = std::clamp(hls.hue, 0, hueMax);
    hls.saturation = std::clamp(hls.saturation, 0, hlsMax);
    hls.luminosity = std::clamp(hls.luminosity, 0, hlsMax);
    state.hls = hls;
    state.color = HlsToRgb(hls);
    state.basicChosen = false;
    ShowValues(state, typedIndex);
}

void Focus(ColorDialogState& state, Control part)
{
    state.focus = part;
    // A field that the keyboard moves to has its text selected, ready to be typed over.
    const std::size_t index = FieldIndex(part);
    if (index < numberFields.size()) {
        NumberField& field = state.fields[index];
        field.selected = true;
        field.caret = static_cast<int>(field.text.size());
    }
}

Outcome Press(ColorDialogState& state, Control button)
{
    switch (button) {
    case Control::Ok: return Outcome::Accepted;
    case Control::Cancel: return Outcome::Cancelled;
    case Control::Add:
        state.custom[static_cast<std::size_t>(state.customCell)] = state.color;
        state.customCell = (state.customCell + 1) % customCount;
        return Outcome::Changed;
    default: return Outcome::Unchanged;
    }
}

// --- A number field as typed ----------------------------------------------------------------

// The field's value as it now reads, held to its range; a value beyond it is written back
// as the most the field takes. Then the color follows.
Outcome TakeTyped(ColorDialogState& state, std::size_t index)
{
    NumberField& field = state.fields[index];
    int value = field.text.empty() ? 0 : std::stoi(field.text);
    if (value > FieldMax(index)) {
        value = FieldMax(index);
        field.text = std::to_string(value);
        field.caret = static_cast<int>(field.text.size());
    }
    if (index < 3) {
        const int shift = 8 * static_cast<int>(index);
        state.color = (state.color & ~(COLORREF{0xFF} << shift)) | (static_cast<COLORREF>(value) << shift);
        state.hls = RgbToHls(state.color);
        state.basicChosen = false;
        ShowValues(state, index);
        return Outcome::Changed;
    }
    Hls hls = state.hls;
    (index == 3 ? hls.hue : index == 4 ? hls.saturation : hls.luminosity) = value;
    SetHls(state, hls, index);
    return Outcome::Changed;
}

// Clears the selected text; true when there was any.
bool EraseSelection(NumberField& field)
{
    if (!field.selected)
        return false;
    field.selected = false;
    const bool any = !field.text.empty();
    field.text.clear();
    field.caret = 0;
    return any;
}

Outcome TypeDigit(ColorDialogState& state, std::size_t index, char digit)
{
    NumberField& field = state.fields[index];
    EraseSelection(field);
    if (static_cast<int>(field.text.size()) >= maxDigits)
        return Outcome::Unchanged;
    field.text.insert(static_cast<std::size_t>(field.caret), 1, digit);
    ++field.caret;
    return TakeTyped(state, index);
}

Outcome EditKey(ColorDialogState& state, std::size_t index, const KeyInput& key)
{
    NumberField& field = state.fields[index];
    const int length = static_cast<int>(field.text.size());
    auto moveCaret = [&](int to) {
        field.selected = false;
        field.caret = std::clamp(to, 0, length);
        return Outcome::Changed;
    };
    switch (key.virtualKey) {
    case VK_BACK:
        if (EraseSelection(field) || field.caret > 0) {
            if (field.caret > 0)
                field.text.erase(static_cast<std::size_t>(--field.caret), 1);
            return TakeTyped(state, index);
        }
        return Outcome::Unchanged;
    case VK_DELETE:
        if (EraseSelection(field) || field.caret < length) {
            if (field.caret < static_cast<int>(field.text.size()))
                field.text.erase(static_cast<std::size_t>(field.caret), 1);
            return TakeTyped(state, index);
        }
        return Outcome::Unchanged;
    case VK_LEFT: return moveCaret(field.selected ? 0 : field.caret - 1);
    case VK_RIGHT: return moveCaret(field.selected ? length : field.caret + 1);
    case VK_HOME: return moveCaret(0);
    case VK_END: return moveCaret(length);
    default:
        if (std::isdigit(static_cast<unsigned char>(key.character)))
            return TypeDigit(state, index, key.character);
        return Outcome::Unchanged;
    }
}

// --- The grids, the field and the bar -------------------------------------------------------

int ArrowStep(const KeyInput& key) { return key.control ? bigStep : 1; }

// The cell an arrow moves to in a grid of eight columns; -1 where it would leave the grid.
int GridMove(int cell, int count, unsigned virtualKey)
{
    int to = cell;
    switch (virtualKey) {
    case VK_LEFT: to = cell - 1; break;
    case VK_RIGHT: to = cell + 1; break;
    case VK_UP: to = cell - customColumns; break;
    case VK_DOWN: to = cell + customColumns; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return -1;
    }
    return to >= 0 && to < count ? to : -1;
}

Outcome BasicKey(ColorDialogState& state, const KeyInput& key)
{
    const int to = GridMove(state.basicCell, static_cast<int>(basicColors.size()), key.virtualKey);
    if (to < 0)
        return Outcome::Unchanged;
    state.basicCell = to;
    SetColor(state, basicColors[static_cast<std::size_t>(to)]);
    state.basicChosen = true;
    return Outcome::Changed;
}

Outcome CustomKey(ColorDialogState& state, const KeyInput& key)
{
    const int to = GridMove(state.customCell, customCount, key.virtualKey);
    if (to < 0)
        return Outcome::Unchanged;
    state.customCell = to;
    SetColor(state, state.custom[static_cast<std::size_t>(to)]);
    return Outcome::Changed;
}

Outcome FieldKey(ColorDialogState& state, const KeyInput& key)
{
    Hls hls = state.hls;
    switch (key.virtualKey) {
    case VK_LEFT: hls.hue -= ArrowStep(key); break;
    case VK_RIGHT: hls.hue += ArrowStep(key); break;
    case VK_UP: hls.saturation += ArrowStep(key); break;
    case VK_DOWN: hls.saturation -= ArrowStep(key); break;
    case VK_HOME: hls.hue = 0; break;
    case VK_END: hls.hue = hueMax; break;
    default: return Outcome::Unchanged;
    }
    SetHls(state, hls);
    return Outcome::Changed;
}

Outcome BarKey(ColorDialogState& state, const KeyInput& key)
{
    Hls hls = state.hls;
    switch (key.virtualKey) {
    case VK_UP: hls.luminosity += ArrowStep(key); break;
    case VK_DOWN: hls.luminosity -= ArrowStep(key); break;
    case VK_PRIOR: hls.luminosity += bigStep; break;
    case VK_NEXT: hls.luminosity -= bigStep; break;
    case VK_HOME: hls.luminosity = hlsMax; break;
    case VK_END: hls.luminosity = 0; break;
    default: return Outcome::Unchanged;
    }
    SetHls(state, hls);
    return Outcome::Changed;
}

// --- Focus by Tab and by letter -------------------------------------------------------------

Outcome Tab(ColorDialogState& state, bool backwards)
{
    const auto at = std::find(tabOrder.begin(), tabOrder.end(), state.focus);
    const auto index = static_cast<int>(at == tabOrder.end() ? 0 : at - tabOrder.begin());
    const int count = static_cast<int>(tabOrder.size());
    Focus(state, tabOrder[static_cast<std::size_t>((index + (backwards ? count - 1 : 1)) % count)]);
    return Outcome::Changed;
}

// What a label's letter reaches: the part after it in the dialog's order.
Control LabelTarget(Control label)
{
    switch (label) {
    case Control::BasicLabel: return Control::Basic;
    case Control::CustomLabel: return Control::Custom;
    default: return static_cast<Control>(static_cast<int>(label) + 1);
    }
}

// The next part after the focus, in the dialog's order, whose letter it is: a label focuses
// what it names, a button is pressed. Two with one letter take turns.
Outcome Letter(ColorDialogState& state, char letter)
{
    const int start = static_cast<int>(state.focus);
    for (int step = 1; step <= controlCount; ++step) {
        const auto part = static_cast<Control>((start + step) % controlCount);
        if (Mnemonic(ControlText(part)) != letter)
            continue;
        if (IsButton(part))
            return Press(state, part);
        // On a true-color screen every color is solid already: Color|Solid has nothing to take.
        if (part == Control::SolidLabel)
            return Outcome::Unchanged;
        Focus(state, LabelTarget(part));
        return Outcome::Changed;
    }
    return Outcome::Unchanged;
}

char LetterOf(const KeyInput& key)
{
    if (key.virtualKey >= 'A' && key.virtualKey <= 'Z')
        return static_cast<char>(key.virtualKey - 'A' + 'a');
    return 0;
}

// --- The mouse ------------------------------------------------------------------------------

int Fraction(int offset, int span, int range) { return span <= 1 ? 0 : (offset * range + (span - 1) / 2) / (span - 1); }

void SetFromField(ColorDialogState& state, const Layout& layout, int x, int y)
{
    const Box inside = layout.FieldInside();
    Hls hls = state.hls;
    hls.hue = Fraction(std::clamp(x - inside.x, 0, inside.width - 1), inside.width, hueMax);
    hls.saturation = hlsMax - Fraction(std::clamp(y - inside.y, 0, inside.height - 1), inside.height, hlsMax);
    SetHls(state, hls);
}

void SetFromBar(ColorDialogState& state, const Layout& layout, int y)
{
    const Box inside = layout.BarInside();
    Hls hls = state.hls;
    hls.luminosity = hlsMax - Fraction(std::clamp(y - inside.y, 0, inside.height - 1), inside.height, hlsMax);
    SetHls(state, hls);
}

int CellAt(const Layout& layout, bool basic, int x, int y)
{
    const int count = basic ? static_cast<int>(basicColors.size()) : customCount;
    for (int i = 0; i < count; ++i)
        if ((basic ? layout.BasicCell(i) : layout.CustomCell(i)).Contains(x, y))
            return i;
    return -1;
}

} // namespace

ColorDialogState OpenState(COLORREF initial, const COLORREF custom[customCount])
{
    ColorDialogState state;
    std::copy(custom, custom + customCount, state.custom.begin());
    SetColor(state, initial);
    const auto basic = std::find(basicColors.begin(), basicColors.end(), state.color);
    if (basic != basicColors.end()) {
        state.basicCell = static_cast<int>(basic - basicColors.begin());
        state.basicChosen = true;
    }
    Focus(state, Control::Red);
    return state;
}

Control DefaultButton(const ColorDialogState& state) { return IsButton(state.focus) ? state.focus : Control::Ok; }

std::array<int, numberFields.size()> FieldValues(const ColorDialogState& state) { return ValuesOf(state); }

Outcome PressKey(ColorDialogState& state, const KeyInput& key)
{
    if (key.virtualKey == VK_ESCAPE)
        return Outcome::Cancelled;
    if (key.virtualKey == VK_RETURN)
        return Press(state, DefaultButton(state));
    if (key.virtualKey == VK_TAB)
        return Tab(state, key.shift);
    const std::size_t field = FieldIndex(state.focus);
    const char letter = LetterOf(key);
    if (key.alt)
        return letter ? Letter(state, letter) : Outcome::Unchanged;
    if (field < numberFields.size())
        return EditKey(state, field, key);
    if (key.virtualKey == VK_SPACE)
        return IsButton(state.focus) ? Press(state, state.focus) : Outcome::Unchanged;
    Outcome moved = Outcome::Unchanged;
    switch (state.focus) {
    case Control::Basic: moved = BasicKey(state, key); break;
    case Control::Custom: moved = CustomKey(state, key); break;
    case Control::Field: moved = FieldKey(state, key); break;
    case Control::Bar: moved = BarKey(state, key); break;
    default: break;
    }
    return moved == Outcome::Unchanged && letter ? Letter(state, letter) : moved;
}

Outcome PressMouse(ColorDialogState& state, const Layout& layout, int x, int y)
{
    for (const Control part : numberFields) {
        if (layout.Of(part).Contains(x, y)) {
            state.focus = part;
            NumberField& field = state.fields[FieldIndex(part)];
            field.selected = false;
            field.caret = static_cast<int>(field.text.size());
            return Outcome::Changed;
        }
    }
    if (const int cell = CellAt(layout, true, x, y); cell >= 0) {
        state.focus = Control::Basic;
        state.basicCell = cell;
        SetColor(state, basicColors[static_cast<std::size_t>(cell)]);
        state.basicChosen = true;
        return Outcome::Changed;
    }
    if (const int cell = CellAt(layout, false, x, y); cell >= 0) {
        state.focus = Control::Custom;
        state.customCell = cell;
        SetColor(state, state.custom[static_cast<std::size_t>(cell)]);
        return Outcome::Changed;
    }
    if (layout.Of(Control::Field).Contains(x, y)) {
        state.focus = state.held = Control::Field;
        SetFromField(state, layout, x, y);
        return Outcome::Changed;
    }
    if (layout.Of(Control::Bar).Contains(x, y) || layout.BarArrowStrip().Contains(x, y)) {
        state.focus = state.held = Control::Bar;
        SetFromBar(state, layout, y);
        return Outcome::Changed;
    }
    for (const Control button : {Control::Ok, Control::Cancel, Control::Add}) {
        if (layout.Of(button).Contains(x, y)) {
            state.focus = state.held = button;
            state.heldInside = true;
            return Outcome::Changed;
        }
    }
    return Outcome::Unchanged;
}

Outcome MoveMouse(ColorDialogState& state, const Layout& layout, int x, int y)
{
    switch (state.held) {
    case Control::Field: SetFromField(state, layout, x, y); return Outcome::Changed;
    case Control::Bar: SetFromBar(state, layout, y); return Outcome::Changed;
    case Control::Count: return Outcome::Unchanged;
    default: {
        const bool inside = layout.Of(state.held).Contains(x, y);
        if (inside == state.heldInside)
            return Outcome::Unchanged;
        state.heldInside = inside;
        return Outcome::Changed;
    }
    }
}

Outcome ReleaseMouse(ColorDialogState& state, const Layout& layout, int x, int y)
{
    const Control held = state.held;
    state.held = Control::Count;
    state.heldInside = false;
    if (held == Control::Count)
        return Outcome::Unchanged;
    if (IsButton(held))
        return layout.Of(held).Contains(x, y) ? Press(state, held) : Outcome::Changed;
    return Outcome::Unchanged;
}

int FieldX(const Layout& layout, int hue)
{
    const Box inside = layout.FieldInside();
    return inside.x + Fraction(hue, hueMax + 1, inside.width - 1);
}

int FieldY(const Layout& layout, int saturation)
{
    const Box inside = layout.FieldInside();
    return inside.y + Fraction(hlsMax - saturation, hlsMax + 1, inside.height - 1);
}

int BarY(const Layout& layout, int luminosity)
{
    const Box inside = layout.BarInside();
    return inside.y + Fraction(hlsMax - luminosity, hlsMax + 1, inside.height - 1);
}

} // namespace dialogs
