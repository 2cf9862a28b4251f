#include "spray/nozzle_stamp.h"
#include "app/app_state.h"
#include "display/pixel_layout.h"
#include "display/screen_surface.h"
#include "resources/resource_ids.h"
#include "spray/spray_sound.h"

#include <array>
#include <memory>

namespace {

struct Nozzle {
    std::int32_t size;
    int maskResource;
};

// The ladder that "+" climbs and "-" descends.
constexpr std::array<Nozzle, 4> nozzleLadder{{
    {13, IDB_NOZZLE_13},
    {19, IDB_NOZZLE_19},
    {25, IDB_NOZZLE_25},
    {32, IDB_NOZZLE_32},
}};

int LadderRung(std::int32_t size)
{
    for (std::size_t i = 0; i < nozzleLadder.size(); ++i)
        if (nozzleLadder[i].size == size)
            return static_cast<int>(i);
    return -1;
}

BYTE Scale(unsigned mask, unsigned channel) { return static_cast<BYTE>(mask * channel / 255); }

void Tint32(BYTE* stamp, const BYTE* mask, LONG pixels, COLORREF color)
{
    for (LONG i = 0; i < pixels; ++i) {
        const BYTE* m = mask + 4 * i;
        BYTE* s = stamp + 4 * i;
        s[0] = Scale(m[pixel32::blue], GetBValue(color));
        s[1] = Scale(m[pixel32::green], GetGValue(color));
        s[2] = Scale(m[pixel32::red], GetRValue(color));
        s[3] = m[pixel32::red];
    }
}

void Tint16(BYTE* stamp, const BYTE* mask, LONG pixels, COLORREF color, pixel16::Layout layout)
{
    const unsigned greenMax = pixel16::GreenMax(layout);
    for (LONG i = 0; i < pixels; ++i) {
        const std::uint16_t word = pixel16::Read(mask + 2 * i);
        const unsigned red = pixel16::Red5(layout, word) * 255 / 31;
        const unsigned green = pixel16::Green(layout, word) * 255 / greenMax;
        const unsigned blue = pixel16::Blue5(word) * 255 / 31;
        BYTE* s = stamp + 4 * i;
        s[0] = Scale(blue, GetBValue(color));
        s[1] = Scale(green, GetGValue(color));
        s[2] = Scale(red, GetRValue(color));
        s[3] = static_cast<BYTE>(red);
    }
}

// What one stamp holds, released in the order that frees a bitmap only once no context
// holds it: the memory context first, then the surface and the mask.
struct StampObjects {
    HDC memory = nullptr;
    HBITMAP surface = nullptr;
    HBITMAP mask = nullptr;

    ~StampObjects()
    {
        if (memory)
            DeleteDC(memory);
        if (surface)
            DeleteObject(surface);
        if (mask)
            DeleteObject(mask);
    }
};

} // namespace

std::int32_t SprayStamp(HDC target)
{
    const std::int32_t n = appState.nozzleSize;
    StampObjects objects;
    objects.memory = CreateCompatibleDC(target);
    if (!objects.memory)
        return 0;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = n;
    info.bmiHeader.biHeight = n;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(n * n * 4);
    void* stampBits = nullptr;
    objects.surface = CreateDIBSection(objects.memory, &info, DIB_RGB_COLORS, &stampBits, nullptr, 0);
    if (!objects.surface || !stampBits)
        return 0;
    SelectObject(objects.memory, objects.surface);

    const int rung = LadderRung(n);
    if (rung < 0)
        return 0;
    objects.mask = LoadBitmapA(appState.instance, MAKEINTRESOURCEA(nozzleLadder[static_cast<std::size_t>(rung)].maskResource));
    if (!objects.mask)
        return 0;

    {
        const LONG maskBytes = n * n * 4;
        const auto buffer = std::make_unique<BYTE[]>(static_cast<std::size_t>(maskBytes));
        const LONG copied = GetBitmapBits(objects.mask, maskBytes, buffer.get());
        if (copied == 0)
            return -1;
        // Mask rows run top to bottom, the surface's from the bottom: the stamp lands upside down.
        switch (GetDeviceCaps(target, BITSPIXEL)) {
        case 32: Tint32(static_cast<BYTE*>(stampBits), buffer.get(), copied / 4, appState.currentColor); break;
        case 16: Tint16(static_cast<BYTE*>(stampBits), buffer.get(), copied / 2, appState.currentColor, PixelLayout16()); break;
        default: break;
        }
    }

    BLENDFUNCTION blend{};
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    POINT pointer{};
    // Without a pointer position there is nowhere to paint.
    if (!GetCursorPos(&pointer))
        return 0;
    pointer = OnScreenSurface(target, pointer);
    return AlphaBlend(target, pointer.x - n / 2, pointer.y - n / 2, n, n, objects.memory, 0, 0, n, n, blend) ? 1 : 0;
}

void SprayStep()
{
    if (appState.sprayButtonDown == 0)
        return;
    RequestSprayLoop();
    HDC screen = GetScreenSurface(nullptr);
    if (!screen)
        return;
    SprayStamp(screen);
    ReleaseScreenSurface(nullptr, screen);
}

void SprayButtonDown(HWND window)
{
    appState.sprayButtonDown = 1;
    PlayFadeInCue();
    SetTimer(window, sprayTimerId, appState.sprayTimerMs, nullptr);
    SprayStep();
}

void SprayButtonUp(HWND window)
{
    KillTimer(window, sprayTimerId);
    appState.sprayButtonDown = 0;
    PlayFadeOutCue();
}

void NextLargerNozzle()
{
    const int rung = LadderRung(appState.nozzleSize);
    if (rung >= 0 && rung + 1 < static_cast<int>(nozzleLadder.size()))
        appState.nozzleSize = nozzleLadder[static_cast<std::size_t>(rung + 1)].size;
}

void NextSmallerNozzle()
{
    const int rung = LadderRung(appState.nozzleSize);
    if (rung > 0)
        appState.nozzleSize = nozzleLadder[static_cast<std::size_t>(rung - 1)].size;
}
