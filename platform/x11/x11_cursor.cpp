// The pointer over the main window: an ARGB cursor made by Xcursor from the layer's image.
#include "x11.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>

namespace x11 {
namespace {

Cursor installed = None;

} // namespace

void ShowCursorOn(Window window)
{
    if (installed && window)
        XDefineCursor(display, window, installed);
}

} // namespace x11

namespace backend {

using namespace x11;

void InstallCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY)
{
    // No image: one clear pixel, so that the pointer vanishes over the window.
    constexpr std::uint32_t clear = 0;
    if (!argb) {
        argb = &clear;
        width = height = 1;
        hotX = hotY = 0;
    }
    XcursorImage* image = XcursorImageCreate(width, height);
    if (!image)
        return;
    // Both sides keep premultiplied 0xAARRGGBB.
    image->xhot = static_cast<XcursorDim>(hotX);
    image->yhot = static_cast<XcursorDim>(hotY);
    std::copy(argb, argb + static_cast<std::ptrdiff_t>(width) * height, image->pixels);
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    if (mainWindow)
        XDefineCursor(display, mainWindow, cursor);
    // The window shows the new cursor now; the old one can go.
    if (installed)
        XFreeCursor(display, installed);
    installed = cursor;
    XFlush(display);
}

} // namespace backend
