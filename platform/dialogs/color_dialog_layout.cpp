#include "dialogs/color_dialog_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace dialogs {
namespace {

constexpr int baseWidth = 525;
constexpr int baseHeight = 301;
// Room a window manager's frame takes around the dialog: sides, and title bar with bottom.
constexpr int frameWidth = 16;
constexpr int frameHeight = 48;

struct ControlEntry {
    Box box;
    std::string_view text;
};

// At 96 dots per inch.
constexpr std::array<ControlEntry, controlCount> parts{{
    {{7, 7, 245, 16}, "&Basic Colors:"},
    {{7, 172, 245, 16}, "&Custom Colors:"},
    {{263, 245, 76, 16}, "Color|S&olid"},
    {{432, 205, 47, 16}, "&Red:"},
    {{481, 202, 37, 20}, ""},
    {{432, 228, 47, 16}, "&Green:"},
    {{481, 224, 37, 20}, ""},
    {{432, 250, 47, 16}, "&Blue:"},
    {{481, 247, 37, 20}, ""},
    {{350, 205, 42, 16}, "&Hue:"},
    {{392, 202, 37, 20}, ""},
    {{350, 228, 42, 16}, "&Sat:"},
    {{392, 224, 37, 20}, ""},
    {{350, 250, 42, 16}, "&Lum:"},
    {{392, 247, 37, 20}, ""},
    {{7, 23, 245, 140}, ""},
    {{7, 189, 245, 46}, ""},
    {{266, 7, 207, 189}, ""},
    {{487, 7, 14, 189}, ""},
    {{266, 202, 70, 42}, ""},
    {{7, 271, 88, 23}, "OK"},
    {{102, 271, 88, 23}, "Cancel"},
    {{266, 271, 252, 23}, "&Add to Custom Colors"},
    {{7, 242, 249, 23}, "&Define Custom Colors >>"},
}};

// The color cells of both grids, at 96 dots per inch: their size and their distance apart.
constexpr Box basicOrigin{7, 23, 26, 19};
constexpr Box customOrigin{7, 189, 26, 19};
constexpr int cellPitchX = 30;
constexpr int cellPitchY = 23;
constexpr int arrowStripWidth = 11;

} // namespace

std::string_view ControlText(Control part) { return parts[static_cast<std::size_t>(part)].text; }

char Mnemonic(std::string_view text)
{
    const auto at = text.find('&');
    return at == std::string_view::npos || at + 1 >= text.size()
               ? 0
               : static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
}

bool IsButton(Control part)
{
    return part == Control::Ok || part == Control::Cancel || part == Control::Add || part == Control::Define;
}

bool IsNumberField(Control part)
{
    return std::find(numberFields.begin(), numberFields.end(), part) != numberFields.end();
}

int Layout::Scaled(int pixels) const { return static_cast<int>(std::lround(pixels * scale)); }

namespace {

// Both edges scaled, so that boxes that touch at 96 dots per inch touch at every scale.
Box ScaledBox(const Layout& layout, Box box)
{
    const int x = layout.Scaled(box.x), y = layout.Scaled(box.y);
    return {x, y, layout.Scaled(box.x + box.width) - x, layout.Scaled(box.y + box.height) - y};
}

Box Cell(const Layout& layout, Box origin, int index)
{
    origin.x += index % customColumns * cellPitchX;
    origin.y += index / customColumns * cellPitchY;
    return ScaledBox(layout, origin);
}

} // namespace

Box Layout::Of(Control part) const { return ScaledBox(*this, parts[static_cast<std::size_t>(part)].box); }

Box Layout::BasicCell(int index) const { return Cell(*this, basicOrigin, index); }

Box Layout::CustomCell(int index) const { return Cell(*this, customOrigin, index); }

Box Layout::BarArrowStrip() const
{
    const Box bar = Of(Control::Bar);
    return {bar.x + bar.width, bar.y, Scaled(arrowStripWidth), bar.height};
}

Layout MakeLayout(double scale)
{
    Layout layout;
    layout.scale = scale;
    layout.width = layout.Scaled(baseWidth);
    layout.height = layout.Scaled(baseHeight);
    layout.line = std::max(1, layout.Scaled(1));
    layout.fontPixels = std::max(6, layout.Scaled(11));
    return layout;
}

double FittingScale(double wanted, int areaWidth, int areaHeight)
{
    const double fits = std::min(static_cast<double>(areaWidth - frameWidth) / baseWidth,
                                 static_cast<double>(areaHeight - frameHeight) / baseHeight);
    // Below half size the text could not be read; a screen that small is cut off instead.
    return std::max(0.5, std::min(wanted, fits));
}

} // namespace dialogs
