// Cursors made from a mask and a color bitmap, and the pointer shape over the window.
#include "gdi/gdi_objects.h"
#include "gdi/pixels.h"

#include <algorithm>

struct HICON__ {
    int width;
    int height;
    int hotX;
    int hotY;
    std::vector<std::uint32_t> argb;
};

namespace platform {
namespace {

std::vector<std::unique_ptr<HICON__>> cursors;
HCURSOR currentCursor = nullptr;

bool IsLiveCursor(HCURSOR cursor)
{
    return cursor && std::any_of(cursors.begin(), cursors.end(), [cursor](const auto& c) { return c.get() == cursor; });
}

// The mask-and-color model: black mask shows the color pixel; white mask shows the screen,
// inverted where the color pixel is not black, which a pointer image shows as that color.
std::uint32_t CursorPixel(COLORREF mask, COLORREF color)
{
    const bool transparent = mask == RGB(255, 255, 255);
    if (transparent && color == 0)
        return 0;
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

} // namespace

void ReleaseCursors()
{
    cursors.clear();
    currentCursor = nullptr;
}

} // namespace platform

using namespace platform;

HICON CreateIconIndirect(ICONINFO* info)
{
    if (!info || info->fIcon || !IsLiveBitmap(info->hbmMask) || !IsLiveBitmap(info->hbmColor) ||
        Failing("CreateIconIndirect")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP mask = info->hbmMask;
    HBITMAP color = info->hbmColor;
    if (mask->width != color->width || mask->height != color->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto cursor = std::make_unique<HICON__>();
    cursor->width = color->width;
    cursor->height = color->height;
    cursor->hotX = static_cast<int>(info->xHotspot);
    cursor->hotY = static_cast<int>(info->yHotspot);
    cursor->argb.resize(static_cast<std::size_t>(color->width) * static_cast<std::size_t>(color->height));
    for (int y = 0; y < color->height; ++y)
        for (int x = 0; x < color->width; ++x)
            cursor->argb[static_cast<std::size_t>(y * color->width + x)] =
                CursorPixel(pixels::Read(mask->Row(y), x, mask->bitsPerPixel),
                            pixels::Read(color->Row(y), x, color->bitsPerPixel));
    cursors.push_back(std::move(cursor));
    ObjectCreated(ObjectKind::Cursor);
    return cursors.back().get();
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = currentCursor;
    if (cursor && !IsLiveCursor(cursor))
        return previous;
    if (cursor != currentCursor || !cursor) {
        if (cursor)
            backend::InstallCursor(cursor->argb.data(), cursor->width, cursor->height, cursor->hotX, cursor->hotY);
        else
            backend::InstallCursor(nullptr, 0, 0, 0, 0);
    }
    currentCursor = cursor;
    return previous;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    if (!IsLiveCursor(cursor) || Failing("DestroyCursor")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The shape stays on screen until the next SetCursor: the backend holds its own image.
    // A system's own Win32 may take the pointer away instead, as Wine does.
    if (cursor == currentCursor) {
        currentCursor = nullptr;
        if (backend::SystemInfo().systemWin32)
            backend::InstallCursor(nullptr, 0, 0, 0, 0);
    }
    std::erase_if(cursors, [cursor](const auto& c) { return c.get() == cursor; });
    ObjectDeleted(ObjectKind::Cursor);
    return TRUE;
}
