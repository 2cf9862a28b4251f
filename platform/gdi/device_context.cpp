// Device contexts: the screen's (GetDC), memory ones (CreateCompatibleDC), what is selected
// into them, and what the display reports.
#include "gdi_objects.h"

#include <algorithm>

namespace platform {
namespace {

std::vector<std::unique_ptr<HDC__>> contexts;
// Records of deleted contexts, kept for the next: a stamp takes and frees two contexts.
constexpr std::size_t keptContexts = 4;
std::vector<std::unique_ptr<HDC__>> spareContexts;

HDC NewDc(HDC__::Type type, HWND window)
{
    if (spareContexts.empty()) {
        contexts.push_back(std::make_unique<HDC__>(HDC__{type, window}));
    } else {
        contexts.push_back(std::move(spareContexts.back()));
        spareContexts.pop_back();
        *contexts.back() = HDC__{type, window};
    }
    ObjectCreated(ObjectKind::DeviceContext);
    return contexts.back().get();
}

// A common context given back with a palette still in it leaves that palette selected, as
// the system's cache of display contexts may keep it: it can no longer be deleted.
enum class PaletteOnFree { Deselect, StaysSelected };

void FreeDc(HDC dc, PaletteOnFree palette)
{
    if (dc->bitmap)
        dc->bitmap->selectedInto = nullptr;
    if (dc->palette && palette == PaletteOnFree::Deselect)
        --dc->palette->selections;
    const auto record = std::find_if(contexts.begin(), contexts.end(), [dc](const auto& each) { return each.get() == dc; });
    if (spareContexts.size() < keptContexts)
        spareContexts.push_back(std::move(*record));
    contexts.erase(record);
    ObjectDeleted(ObjectKind::DeviceContext);
}

} // namespace

bool IsLiveDc(HDC dc)
{
    return dc && std::any_of(contexts.begin(), contexts.end(), [dc](const auto& record) { return record.get() == dc; });
}

int CompatibleBitsPerPixel(HDC dc)
{
    if (dc && dc->type == HDC__::Type::Memory && dc->bitmap)
        return dc->bitmap->bitsPerPixel;
    return backend::ScreenBitsPerPixel();
}

void AccumulateBounds(HDC dc, const RECT& drawn)
{
    if (!dc->accumulating || drawn.left >= drawn.right || drawn.top >= drawn.bottom)
        return;
    if (!dc->hasBounds) {
        dc->bounds = drawn;
        dc->hasBounds = true;
        return;
    }
    dc->bounds = {std::min(dc->bounds.left, drawn.left), std::min(dc->bounds.top, drawn.top),
                  std::max(dc->bounds.right, drawn.right), std::max(dc->bounds.bottom, drawn.bottom)};
}

void ReleaseDeviceContexts()
{
    for (const auto& dc : contexts)
        if (dc->bitmap)
            dc->bitmap->selectedInto = nullptr;
    contexts.clear();
}

} // namespace platform

using namespace platform;

HDC GetDC(HWND window)
{
    if (Failing("GetDC") || (window && !IsOwnWindow(window))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return NewDc(HDC__::Type::Screen, window);
}

int ReleaseDC(HWND window, HDC dc)
{
    if (!IsLiveDc(dc) || dc->type != HDC__::Type::Screen || dc->window != window || Failing("ReleaseDC"))
        return 0;
    FreeDc(dc, PaletteOnFree::StaysSelected);
    return 1;
}

HDC CreateCompatibleDC(HDC dc)
{
    if (Failing("CreateCompatibleDC") || (dc && !IsLiveDc(dc))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HDC memory = NewDc(HDC__::Type::Memory, nullptr);
    // A new memory context holds the system's 1 x 1 monochrome bitmap.
    memory->bitmap = StockBitmap();
    return memory;
}

BOOL DeleteDC(HDC dc)
{
    if (!IsLiveDc(dc) || dc->type != HDC__::Type::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FreeDc(dc, PaletteOnFree::Deselect);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!IsLiveDc(dc))
        return 0;
    switch (index) {
    case HORZRES: return backend::ScreenWidth();
    case VERTRES: return backend::ScreenHeight();
    case BITSPIXEL: return backend::ScreenBitsPerPixel();
    case PLANES: return 1;
    default: return 0;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!IsLiveDc(dc) || dc->type != HDC__::Type::Memory || !IsLiveBitmap(object) || Failing("SelectObject"))
        return nullptr;
    HBITMAP bitmap = static_cast<HBITMAP>(static_cast<GdiObject*>(object));
    if (bitmap == dc->bitmap)
        return bitmap;
    // A bitmap can be selected into one memory context at a time, and only where the device
    // can draw on it: a DIB section or a monochrome bitmap anywhere, any other in the
    // display's own format.
    if (bitmap->selectedInto && !bitmap->stock)
        return nullptr;
    if (!bitmap->dibSection && bitmap->bitsPerPixel != 1 && bitmap->bitsPerPixel != backend::ScreenBitsPerPixel())
        return nullptr;
    HBITMAP previous = dc->bitmap;
    previous->selectedInto = nullptr;
    if (!bitmap->stock)
        bitmap->selectedInto = dc;
    dc->bitmap = bitmap;
    return static_cast<GdiObject*>(previous);
}

UINT SetBoundsRect(HDC dc, const RECT* rect, UINT flags)
{
    if (!IsLiveDc(dc) || Failing("SetBoundsRect"))
        return 0;
    const UINT previous = (dc->accumulating ? DCB_ENABLE : DCB_DISABLE) | (dc->hasBounds ? DCB_SET : DCB_RESET);
    if (flags & DCB_RESET)
        dc->hasBounds = false;
    if ((flags & DCB_ACCUMULATE) && rect) {
        // The given rectangle counts whether or not drawing accumulates.
        const bool accumulating = dc->accumulating;
        dc->accumulating = true;
        AccumulateBounds(dc, *rect);
        dc->accumulating = accumulating;
    }
    if (flags & DCB_ENABLE)
        dc->accumulating = true;
    if (flags & DCB_DISABLE)
        dc->accumulating = false;
    return previous;
}

UINT GetBoundsRect(HDC dc, LPRECT rect, UINT flags)
{
    if (!IsLiveDc(dc) || !rect || Failing("GetBoundsRect"))
        return 0;
    const bool drawn = dc->hasBounds;
    *rect = drawn ? dc->bounds : RECT{0, 0, 0, 0};
    if (flags & DCB_RESET)
        dc->hasBounds = false;
    return drawn ? DCB_SET : DCB_RESET;
}
