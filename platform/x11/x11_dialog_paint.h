// Drawing the color dialog's controls into its window: anti-aliased text through Xft (the
// core font only where Xft has none), the system dialog's 3-D edges and colors, the hue and
// saturation field, the luminosity bar, their markers and the focus. Drawn whole into a back
// buffer that is the window's background, so that it never shows half drawn. What the drawing needs
// is kept from one opening to the next, as the system keeps its fonts and brushes.
#pragma once

#include "dialogs/color_dialog_controls.h"
#include "x11.h"

namespace x11 {

// How much larger than at 96 dots per inch the display wants things: its Xft.dpi where set.
double DisplayScale();

// Readies the font, the back buffer and all that the color does not change, at the layout's
// scale, for every later opening at that scale; true when it had that to do.
bool PrepareDialogPaint(const dialogs::Layout& layout);
// For the dialog's window, at the layout's size; false (having told why on stderr) when
// there is no font at all to draw with.
bool StartDialogPaint(Window window, const dialogs::Layout& layout);
// Paints the controls into the back buffer, which is the window's background, and shows it.
void PaintDialog(const dialogs::ColorDialogState& state);
void StopDialogPaint();

} // namespace x11
