// What the live desktop tells a program of its system: a Windows 7 without desktop
// composition, since the layer shows all drawing on the screen itself (and, under a compositing
// manager, composes its window itself); the window's pixels are the screen's where it lies;
// the monitors as RandR names them.
#include "x11.h"

#include <algorithm>

#include <X11/extensions/Xrandr.h>

namespace backend {

System SystemInfo() { return {6, 1, 7601, true, false, false, false}; }

// RandR's monitors that lie on the screen, the primary first; where RandR names none (or
// marks none primary, as monitors that --setmonitor makes are), the first it lists leads, as
// Xinerama lists them.
std::vector<Rect> Monitors()
{
    using namespace x11;
    std::vector<Rect> found;
    int event = 0, error = 0, count = 0;
    const bool randr = !DisplayLost() && XRRQueryExtension(display, &event, &error);
    XRRMonitorInfo* monitors = randr ? XRRGetMonitors(display, root, True, &count) : nullptr;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        const Rect area{std::max(m.x, 0), std::max(m.y, 0), std::min(m.x + m.width, screenWidth),
                        std::min(m.y + m.height, screenHeight)};
        if (area.left >= area.right || area.top >= area.bottom)
            continue;
        if (m.primary)
            found.insert(found.begin(), area);
        else
            found.push_back(area);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    if (found.empty())
        found.push_back({0, 0, screenWidth, screenHeight});
    return found;
}

// 16-bit visuals of another layout are converted at the server's edge.
bool Screen555() { return false; }

bool ReadWindow(Rect area, std::uint8_t* pixels, std::ptrdiff_t stride) { return ReadScreen(area, pixels, stride); }

void WriteWindow(Rect area, const std::uint8_t* pixels, std::ptrdiff_t stride) { WriteScreen(area, pixels, stride); }

} // namespace backend
