// The monitors and the screen coordinates they lie in: the system's metrics of the screen,
// the monitor at a point and what it covers, and the pointer's clip, which no backend has.
#include "internal.h"

#include <algorithm>
#include <array>
#include <optional>

struct HMONITOR__ {
    std::size_t index; // in the backend's list, the primary first
};

namespace platform {
namespace {

std::optional<POINT> origin;

// A handle names a monitor by its place in the list, as long as the list holds that many.
constexpr std::size_t maxMonitors = 16;
constexpr std::array<HMONITOR__, maxMonitors> handles = [] {
    std::array<HMONITOR__, maxMonitors> all{};
    for (std::size_t i = 0; i < maxMonitors; ++i)
        all[i].index = i;
    return all;
}();

std::vector<RECT> MonitorAreas()
{
    std::vector<RECT> areas;
    for (const backend::Rect& monitor : backend::Monitors())
        if (areas.size() < maxMonitors)
            areas.push_back(FromBackend(monitor));
    return areas;
}

HMONITOR Handle(std::size_t index) { return const_cast<HMONITOR>(&handles[index]); }

bool Contains(const RECT& area, POINT point)
{
    return point.x >= area.left && point.x < area.right && point.y >= area.top && point.y < area.bottom;
}

// How far the point lies from the area, as the larger of its two distances.
LONG Distance(const RECT& area, POINT point)
{
    const LONG dx = std::max({area.left - point.x, point.x - (area.right - 1), LONG{0}});
    const LONG dy = std::max({area.top - point.y, point.y - (area.bottom - 1), LONG{0}});
    return std::max(dx, dy);
}

} // namespace

POINT ScreenOrigin()
{
    if (!origin) {
        const std::vector<backend::Rect> monitors = backend::Monitors();
        origin = monitors.empty() ? POINT{0, 0} : POINT{-monitors.front().left, -monitors.front().top};
    }
    return *origin;
}

RECT FromBackend(const backend::Rect& area)
{
    const POINT at = ScreenOrigin();
    return {area.left + at.x, area.top + at.y, area.right + at.x, area.bottom + at.y};
}

backend::Rect ToBackend(const RECT& area)
{
    const POINT at = ScreenOrigin();
    return {area.left - at.x, area.top - at.y, area.right - at.x, area.bottom - at.y};
}

void ReleaseMonitors() { origin.reset(); }

} // namespace platform

using namespace platform;

int GetSystemMetrics(int index)
{
    const RECT screen = FromBackend({0, 0, backend::ScreenWidth(), backend::ScreenHeight()});
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const std::vector<RECT> monitors = MonitorAreas();
        const RECT primary = monitors.empty() ? screen : monitors.front();
        return index == SM_CXSCREEN ? primary.right - primary.left : primary.bottom - primary.top;
    }
    case SM_XVIRTUALSCREEN: return screen.left;
    case SM_YVIRTUALSCREEN: return screen.top;
    case SM_CXVIRTUALSCREEN: return screen.right - screen.left;
    case SM_CYVIRTUALSCREEN: return screen.bottom - screen.top;
    case SM_CMONITORS: return std::max<int>(1, static_cast<int>(MonitorAreas().size()));
    default: return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const std::vector<RECT> monitors = MonitorAreas();
    if (monitors.empty())
        return nullptr;
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (Contains(monitors[i], point))
            return Handle(i);
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return Handle(0);
    if (flags != MONITOR_DEFAULTTONEAREST)
        return nullptr;
    const auto nearest = std::min_element(monitors.begin(), monitors.end(), [point](const RECT& a, const RECT& b) {
        return Distance(a, point) < Distance(b, point);
    });
    return Handle(static_cast<std::size_t>(nearest - monitors.begin()));
}

// Our backends know no task bar: a monitor's work area is all of it.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    const std::vector<RECT> monitors = MonitorAreas();
    const bool known = std::any_of(handles.begin(), handles.end(), [monitor](const HMONITOR__& handle) {
        return &handle == monitor;
    }) && monitor->index < monitors.size();
    if (!known || !info || info->cbSize != sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = info->rcWork = monitors[monitor->index];
    info->dwFlags = monitor->index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// The pointer is never confined here: there is nothing to free, and a clip is refused.
BOOL ClipCursor(const RECT* rect)
{
    if (rect) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return TRUE;
}
