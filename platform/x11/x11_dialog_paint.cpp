#include "x11_dialog_paint.h"

#include <X11/Xft/Xft.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace x11 {
namespace {

using dialogs::Box;
using dialogs::Control;

// The system's colors for dialogs.
constexpr COLORREF faceColor = RGB(240, 240, 240);
constexpr COLORREF highlightColor = RGB(255, 255, 255);
constexpr COLORREF lightColor = RGB(227, 227, 227);
constexpr COLORREF shadowColor = RGB(160, 160, 160);
constexpr COLORREF darkShadowColor = RGB(105, 105, 105);
constexpr COLORREF windowColor = RGB(255, 255, 255);
constexpr COLORREF textColor = RGB(0, 0, 0);
constexpr COLORREF grayTextColor = RGB(109, 109, 109);
constexpr COLORREF selectionColor = RGB(0, 120, 215);
constexpr COLORREF selectedTextColor = RGB(255, 255, 255);
// The luminosity at which the field shows its hues and saturations.
constexpr int fieldLuminosity = dialogs::hlsMax / 2;

// What every opening at one scale shares, made once and kept for the process (in an idle
// moment where there is one, so that the dialog opens at once): the font, the back buffer, and
// the picture of all that neither the color nor the focus changes (the face, the labels, the
// basic colors, the hue and saturation field, the frames), which each painting starts from.
struct Painter {
    dialogs::Layout layout;
    Pixmap base = None;
    Pixmap buffer = None;
    GC gc = nullptr;
    GC dotted = nullptr;
    XftDraw* draw = nullptr;
    XftFont* font = nullptr;
    XFontStruct* coreFont = nullptr; // where Xft has no font
    // What is drawn on now: the base while it is made, the buffer after.
    Drawable target = None;
    std::vector<std::pair<COLORREF, XftColor>> textColors;
    // Colormap cells taken where the visual is not true colour.
    std::vector<std::pair<COLORREF, unsigned long>> cells;
};

Painter painter;
// The dialog's window while one is open.
Window dialogWindow = None;
bool toldNoFont = false;

// A level of 0 to 255 as the bits of a true-colour visual's channel mask.
unsigned long ChannelBits(unsigned level, unsigned long mask)
{
    const int shift = std::countr_zero(mask);
    return (level * (mask >> shift) + 127) / 255 << shift;
}

Visual* DialogVisual() { return DefaultVisual(display, DefaultScreen(display)); }
Colormap DialogColormap() { return DefaultColormap(display, DefaultScreen(display)); }

unsigned long PixelOf(COLORREF color)
{
    // A true-colour visual's masks define every pixel; colormap cells there would only cost
    // round trips, and a record on the server for each opening of the dialog.
    const Visual* visual = DialogVisual();
    if (visual->c_class == TrueColor)
        return ChannelBits(GetRValue(color), visual->red_mask) | ChannelBits(GetGValue(color), visual->green_mask) |
               ChannelBits(GetBValue(color), visual->blue_mask);
    for (const auto& [known, pixel] : painter.cells)
        if (known == color)
            return pixel;
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(GetRValue(color) * 257);
    wanted.green = static_cast<unsigned short>(GetGValue(color) * 257);
    wanted.blue = static_cast<unsigned short>(GetBValue(color) * 257);
    // A full colormap (at 8 bits) draws the rest in black.
    if (!XAllocColor(display, DialogColormap(), &wanted))
        return BlackPixel(display, DefaultScreen(display));
    painter.cells.emplace_back(color, wanted.pixel);
    return wanted.pixel;
}

// --- Shapes ---------------------------------------------------------------------------------

void Fill(const Box& box, COLORREF color)
{
    if (box.width <= 0 || box.height <= 0)
        return;
    XSetForeground(display, painter.gc, PixelOf(color));
    XFillRectangle(display, painter.target, painter.gc, box.x, box.y, static_cast<unsigned>(box.width),
                   static_cast<unsigned>(box.height));
}

// One line of an edge, its top and left in one color, its bottom and right in another.
void EdgeLine(const Box& box, COLORREF topLeft, COLORREF bottomRight)
{
    const int line = painter.layout.line;
    Fill({box.x, box.y, box.width - line, line}, topLeft);
    Fill({box.x, box.y, line, box.height - line}, topLeft);
    Fill({box.x, box.y + box.height - line, box.width, line}, bottomRight);
    Fill({box.x + box.width - line, box.y, line, box.height}, bottomRight);
}

// A box set into the face, as fields and color cells are; its inside is what is left.
Box Sunken(const Box& box)
{
    EdgeLine(box, shadowColor, highlightColor);
    EdgeLine(box.Inset(painter.layout.line), darkShadowColor, lightColor);
    return box.Inset(2 * painter.layout.line);
}

Box Raised(const Box& box)
{
    EdgeLine(box, highlightColor, darkShadowColor);
    EdgeLine(box.Inset(painter.layout.line), lightColor, shadowColor);
    return box.Inset(2 * painter.layout.line);
}

void Frame(const Box& box, COLORREF color)
{
    const int line = painter.layout.line;
    Fill({box.x, box.y, box.width, line}, color);
    Fill({box.x, box.y + box.height - line, box.width, line}, color);
    Fill({box.x, box.y, line, box.height}, color);
    Fill({box.x + box.width - line, box.y, line, box.height}, color);
}

// The dotted rectangle of the focus.
void FocusFrame(const Box& box)
{
    XSetForeground(display, painter.dotted, PixelOf(textColor));
    const int line = painter.layout.line;
    XDrawRectangle(display, painter.target, painter.dotted, box.x + line / 2, box.y + line / 2,
                   static_cast<unsigned>(box.width - line), static_cast<unsigned>(box.height - line));
}

// --- Text -----------------------------------------------------------------------------------

XftColor* TextColor(COLORREF color)
{
    for (auto& [known, xft] : painter.textColors)
        if (known == color)
            return &xft;
    XRenderColor wanted{static_cast<unsigned short>(GetRValue(color) * 257),
                        static_cast<unsigned short>(GetGValue(color) * 257),
                        static_cast<unsigned short>(GetBValue(color) * 257), 0xFFFF};
    XftColor xft{};
    if (!XftColorAllocValue(display, DialogVisual(), DialogColormap(), &wanted, &xft))
        return nullptr;
    painter.textColors.emplace_back(color, xft);
    return &painter.textColors.back().second;
}

int Ascent() { return painter.font ? painter.font->ascent : painter.coreFont->ascent; }
int Descent() { return painter.font ? painter.font->descent : painter.coreFont->descent; }

int TextWidth(std::string_view text)
{
    if (text.empty())
        return 0;
    if (!painter.font)
        return XTextWidth(painter.coreFont, text.data(), static_cast<int>(text.size()));
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display, painter.font, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &extents);
    return extents.xOff;
}

void DrawText(int x, int baseline, std::string_view text, COLORREF color)
{
    if (text.empty())
        return;
    if (!painter.font) {
        XSetForeground(display, painter.gc, PixelOf(color));
        XDrawString(display, painter.target, painter.gc, x, baseline, text.data(), static_cast<int>(text.size()));
        return;
    }
    if (XftColor* xft = TextColor(color))
        XftDrawStringUtf8(painter.draw, xft, painter.font, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                          static_cast<int>(text.size()));
}

// A label as the system writes it: "&" underlines the letter after it.
void Label(int x, int baseline, std::string_view text, COLORREF color)
{
    const auto mark = text.find('&');
    if (mark == std::string_view::npos) {
        DrawText(x, baseline, text, color);
        return;
    }
    const std::string plain = std::string(text.substr(0, mark)) + std::string(text.substr(mark + 1));
    DrawText(x, baseline, plain, color);
    const int from = x + TextWidth(text.substr(0, mark));
    const int width = TextWidth(text.substr(mark + 1, 1));
    Fill({from, baseline + painter.layout.line, width, painter.layout.line}, color);
}

int PlainWidth(std::string_view text)
{
    std::string plain(text);
    if (const auto mark = plain.find('&'); mark != std::string::npos)
        plain.erase(mark, 1);
    return TextWidth(plain);
}

int CentredBaseline(const Box& box) { return box.y + (box.height - Ascent() - Descent()) / 2 + Ascent(); }

// --- The controls ---------------------------------------------------------------------------

void DrawLabels()
{
    for (Control label : {Control::BasicLabel, Control::CustomLabel, Control::RedLabel, Control::GreenLabel, Control::BlueLabel,
                       Control::HueLabel, Control::SatLabel, Control::LumLabel}) {
        const Box box = painter.layout.Of(label);
        Label(box.x, box.y + Ascent(), dialogs::ControlText(label), textColor);
    }
    const Box solid = painter.layout.Of(Control::SolidLabel);
    const std::string_view text = dialogs::ControlText(Control::SolidLabel);
    Label(solid.x + (solid.width - PlainWidth(text)) / 2, solid.y + Ascent(), text, textColor);
}

// A color cell: its frame is the base's; the chosen one is framed, the focused one dotted.
void DrawCell(const Box& cell, COLORREF color, bool chosen, bool focused)
{
    Fill(cell.Inset(2 * painter.layout.line), color);
    const int line = painter.layout.line;
    if (chosen)
        Frame(cell.Inset(-2 * line), textColor);
    if (focused)
        FocusFrame(cell.Inset(chosen ? -line : -2 * line));
}

void DrawBasicCells()
{
    for (int i = 0; i < static_cast<int>(dialogs::basicColors.size()); ++i) {
        Sunken(painter.layout.BasicCell(i));
        DrawCell(painter.layout.BasicCell(i), dialogs::basicColors[static_cast<std::size_t>(i)], false, false);
    }
}

void DrawCellChoices(const dialogs::ColorDialogState& state)
{
    if (state.basicChosen || state.focus == Control::Basic)
        DrawCell(painter.layout.BasicCell(state.basicCell), dialogs::basicColors[static_cast<std::size_t>(state.basicCell)],
                 state.basicChosen, state.focus == Control::Basic);
    for (int i = 0; i < dialogs::customCount; ++i)
        DrawCell(painter.layout.CustomCell(i), state.custom[static_cast<std::size_t>(i)], i == state.customCell,
                 state.focus == Control::Custom && i == state.customCell);
}

void DrawButton(const dialogs::ColorDialogState* state, Control button)
{
    Box box = painter.layout.Of(button);
    const bool enabled = button != Control::Define;
    if (state && dialogs::DefaultButton(*state) == button) {
        Frame(box, textColor);
        box = box.Inset(painter.layout.line);
    }
    const bool pushed = state && state->held == button && state->heldInside;
    const Box inside = pushed ? Sunken(box) : Raised(box);
    Fill(inside, faceColor);
    const std::string_view text = dialogs::ControlText(button);
    const int shift = pushed ? painter.layout.line : 0;
    Label(box.x + (box.width - PlainWidth(text)) / 2 + shift, CentredBaseline(box) + shift, text,
          enabled ? textColor : grayTextColor);
    if (state && state->focus == button)
        FocusFrame(inside.Inset(painter.layout.line));
}

// A number field's inside: its frame is the base's.
void DrawNumberField(const dialogs::ColorDialogState& state, std::size_t index)
{
    const Control part = dialogs::numberFields[index];
    const Box inside = painter.layout.Of(part).Inset(2 * painter.layout.line);
    Fill(inside, windowColor);
    const dialogs::NumberField& field = state.fields[index];
    const int x = inside.x + 2 * painter.layout.line, baseline = CentredBaseline(inside);
    const bool focused = state.focus == part;
    if (focused && field.selected && !field.text.empty()) {
        Fill({x, inside.y + painter.layout.line, TextWidth(field.text), inside.height - 2 * painter.layout.line},
             selectionColor);
        DrawText(x, baseline, field.text, selectedTextColor);
        return;
    }
    DrawText(x, baseline, field.text, textColor);
    if (focused) {
        const int caretX = x + TextWidth(std::string_view(field.text).substr(0, static_cast<std::size_t>(field.caret)));
        Fill({caretX, baseline - Ascent(), painter.layout.line, Ascent() + Descent()}, textColor);
    }
}

// An image the size of the box, each pixel the color of its column and row.
template <typename ColorAt>
void PutImage(const Box& box, ColorAt colorAt)
{
    const int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DialogVisual(), static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                 0, nullptr, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height),
                                 BitmapPad(display), 0);
    if (!image)
        return;
    std::vector<char> bytes(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(box.height));
    image->data = bytes.data();
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            XPutPixel(image, x, y, PixelOf(colorAt(x, y)));
    XPutImage(display, painter.target, painter.gc, image, 0, 0, box.x, box.y, static_cast<unsigned>(box.width),
              static_cast<unsigned>(box.height));
    image->data = nullptr;
    XDestroyImage(image);
}

// A level along a span, from the most at its first pixel to none at its last.
int Falling(int offset, int span, int most) { return most - (offset * most + (span - 1) / 2) / std::max(span - 1, 1); }

// The hue and saturation field at one luminosity, the same for every color.
void DrawFieldHues()
{
    const Box inside = Sunken(painter.layout.Of(Control::Field));
    std::vector<int> hues(static_cast<std::size_t>(inside.width));
    for (int x = 0; x < inside.width; ++x)
        hues[static_cast<std::size_t>(x)] = dialogs::hueMax - Falling(x, inside.width, dialogs::hueMax);
    PutImage(inside, [&](int x, int y) {
        const int saturation = Falling(y, inside.height, dialogs::hlsMax);
        return dialogs::HlsToRgb({hues[static_cast<std::size_t>(x)], fieldLuminosity, saturation});
    });
}

// The marker: a cross around the point with a gap at its middle, as the system draws it.
void DrawCross(int x, int y)
{
    const int line = painter.layout.line, gap = 3 * line, arm = 5 * line;
    const Box clip = painter.layout.FieldInside();
    auto clipped = [&](Box box) {
        const int left = std::max(box.x, clip.x), top = std::max(box.y, clip.y);
        const int right = std::min(box.x + box.width, clip.x + clip.width);
        const int bottom = std::min(box.y + box.height, clip.y + clip.height);
        Fill({left, top, right - left, bottom - top}, textColor);
    };
    clipped({x - gap - arm, y - line / 2, arm, line});
    clipped({x + gap + 1, y - line / 2, arm, line});
    clipped({x - line / 2, y - gap - arm, line, arm});
    clipped({x - line / 2, y + gap + 1, line, arm});
}

void DrawFieldMarker(const dialogs::ColorDialogState& state)
{
    DrawCross(dialogs::FieldX(painter.layout, state.hls.hue), dialogs::FieldY(painter.layout, state.hls.saturation));
    if (state.focus == Control::Field)
        FocusFrame(painter.layout.Of(Control::Field).Inset(-2 * painter.layout.line));
}

void DrawBar(const dialogs::ColorDialogState& state)
{
    const Box frame = painter.layout.Of(Control::Bar);
    const Box inside = painter.layout.BarInside();
    PutImage(inside, [&](int, int y) {
        return dialogs::HlsToRgb({state.hls.hue, Falling(y, inside.height, dialogs::hlsMax), state.hls.saturation});
    });
    // The arrow beside the bar, pointing at the luminosity.
    const Box strip = painter.layout.BarArrowStrip();
    const int tipX = strip.x + painter.layout.line, y = dialogs::BarY(painter.layout, state.hls.luminosity);
    const int half = painter.layout.Scaled(4);
    const XPoint arrow[] = {{static_cast<short>(tipX), static_cast<short>(y)},
                            {static_cast<short>(tipX + half), static_cast<short>(y - half)},
                            {static_cast<short>(tipX + half), static_cast<short>(y + half)}};
    XSetForeground(display, painter.gc, PixelOf(textColor));
    XFillPolygon(display, painter.target, painter.gc, const_cast<XPoint*>(arrow), 3, Convex, CoordModeOrigin);
    if (state.focus == Control::Bar)
        FocusFrame({frame.x - 2 * painter.layout.line, frame.y - 2 * painter.layout.line,
                    frame.width + strip.width + 4 * painter.layout.line, frame.height + 4 * painter.layout.line});
}

// All that the color and the focus change, over the base.
void DrawControls(const dialogs::ColorDialogState& state)
{
    XCopyArea(display, painter.base, painter.buffer, painter.gc, 0, 0, static_cast<unsigned>(painter.layout.width),
              static_cast<unsigned>(painter.layout.height), 0, 0);
    DrawCellChoices(state);
    DrawFieldMarker(state);
    DrawBar(state);
    Fill(painter.layout.Of(Control::Preview).Inset(2 * painter.layout.line), state.color);
    for (std::size_t i = 0; i < dialogs::numberFields.size(); ++i)
        DrawNumberField(state, i);
    for (Control button : {Control::Ok, Control::Cancel, Control::Add})
        DrawButton(&state, button);
}

// All that neither the color nor the focus changes.
void DrawBase()
{
    const dialogs::Layout& layout = painter.layout;
    Fill({0, 0, layout.width, layout.height}, faceColor);
    DrawLabels();
    DrawBasicCells();
    for (int i = 0; i < dialogs::customCount; ++i)
        Sunken(layout.CustomCell(i));
    DrawFieldHues();
    Sunken(layout.Of(Control::Bar));
    Sunken(layout.Of(Control::Preview));
    for (Control field : dialogs::numberFields)
        Sunken(layout.Of(field));
    DrawButton(nullptr, Control::Define);
}

XFontStruct* LoadCoreFont(int pixels)
{
    const std::string scaled = "-*-*-medium-r-normal--" + std::to_string(pixels) + "-*-*-*-p-*-iso8859-1";
    for (const char* name : {scaled.c_str(), "-*-*-medium-r-normal--*-120-*-*-*-*-iso8859-1", "fixed"})
        if (XFontStruct* font = XLoadQueryFont(display, name))
            return font;
    return nullptr;
}

bool LoadFont()
{
    painter.font = XftFontOpen(display, DefaultScreen(display), XFT_FAMILY, XftTypeString, "sans-serif",
                               XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(painter.layout.fontPixels), nullptr);
    if (painter.font)
        return true;
    painter.coreFont = LoadCoreFont(painter.layout.fontPixels);
    if (!toldNoFont)
        std::fprintf(stderr, painter.coreFont ? "zorbatik: fontconfig finds no font for the color dialog; its text is "
                                                "drawn in the X server's core font (install fonts-dejavu-core)\n"
                                              : "zorbatik: neither fontconfig nor the X server has a font for the color "
                                                "dialog's text\n");
    toldNoFont = true;
    if (painter.coreFont)
        XSetFont(display, painter.gc, painter.coreFont->fid);
    return painter.coreFont != nullptr;
}

} // namespace

double DisplayScale()
{
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 1;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    double dpi = 0;
    char* type = nullptr;
    XrmValue value{};
    if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi = std::strtod(value.addr, nullptr);
    if (database)
        XrmDestroyDatabase(database);
    return dpi >= 48 && dpi <= 960 ? dpi / 96 : 1;
}

namespace {

void ReleasePainter()
{
    for (auto& [color, xft] : painter.textColors)
        XftColorFree(display, DialogVisual(), DialogColormap(), &xft);
    if (painter.draw)
        XftDrawDestroy(painter.draw);
    if (painter.font)
        XftFontClose(display, painter.font);
    if (painter.coreFont)
        XFreeFont(display, painter.coreFont);
    for (Pixmap pixmap : {painter.base, painter.buffer})
        if (pixmap)
            XFreePixmap(display, pixmap);
    for (GC gc : {painter.dotted, painter.gc})
        if (gc)
            XFreeGC(display, gc);
    for (const auto& [color, pixel] : painter.cells) {
        unsigned long cell = pixel;
        XFreeColors(display, DialogColormap(), &cell, 1, 0);
    }
    painter = {};
}

} // namespace

bool PrepareDialogPaint(const dialogs::Layout& layout)
{
    if (painter.base && painter.layout.scale == layout.scale)
        return false;
    ReleasePainter();
    painter.layout = layout;
    const int screen = DefaultScreen(display);
    const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));
    for (Pixmap* pixmap : {&painter.base, &painter.buffer})
        *pixmap = XCreatePixmap(display, root, static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height),
                                depth);
    XGCValues values{};
    values.graphics_exposures = False;
    painter.gc = XCreateGC(display, painter.base, GCGraphicsExposures, &values);
    values.line_style = LineOnOffDash;
    values.line_width = layout.line == 1 ? 0 : layout.line;
    values.dashes = static_cast<char>(layout.line);
    painter.dotted = XCreateGC(display, painter.base, GCGraphicsExposures | GCLineStyle | GCLineWidth | GCDashList,
                               &values);
    if (!LoadFont()) {
        ReleasePainter();
        return true;
    }
    if (painter.font)
        painter.draw = XftDrawCreate(display, painter.base, DialogVisual(), DialogColormap());
    painter.target = painter.base;
    DrawBase();
    if (painter.draw)
        XftDrawChange(painter.draw, painter.buffer);
    painter.target = painter.buffer;
    // Drawn once ahead, so that the first opening finds every digit's glyph made already.
    const COLORREF custom[dialogs::customCount]{};
    dialogs::ColorDialogState sample = dialogs::OpenState(RGB(123, 45, 67), custom);
    sample.fields[0].text = "890";
    DrawControls(sample);
    return true;
}

bool StartDialogPaint(Window window, const dialogs::Layout& layout)
{
    PrepareDialogPaint(layout);
    if (!painter.base)
        return false;
    dialogWindow = window;
    // The back buffer is the window's background: the server shows it as the window maps and
    // wherever the window is exposed, with no round trip to the program.
    XSetWindowBackgroundPixmap(display, window, painter.buffer);
    return true;
}

void PaintDialog(const dialogs::ColorDialogState& state)
{
    if (!dialogWindow)
        return;
    DrawControls(state);
    XClearWindow(display, dialogWindow);
    XFlush(display);
}

void StopDialogPaint()
{
    if (dialogWindow)
        XSetWindowBackgroundPixmap(display, dialogWindow, None);
    dialogWindow = None;
}

} // namespace x11
