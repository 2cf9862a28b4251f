// The desktop changing under the program: a compositing manager that starts or ends, and a
// screen that changes its size (RandR). The program measured the screen once; the backend
// follows underneath it, so that what the program draws keeps showing.
#include "x11.h"
#include "gdi/pixels.h"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <cstring>
#include <string>
#include <vector>

namespace x11 {
namespace {

int fixesEventBase = -1;
int randrEventBase = -1;

backend::Rect WholeScreen() { return {0, 0, screenWidth, screenHeight}; }

std::size_t Fingerprint(const std::vector<std::uint8_t>& pixels)
{
    std::size_t hash = 1469598103934665603ull;
    for (std::uint8_t byte : pixels)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Pauses without taking events, which wait in Xlib's queue for the loop.
void Pause(int ms) { poll(nullptr, 0, ms); }

// Reads the root until two reads agree: the clients beneath repaint what the window covered
// at their own pace. A second at most; what shows then is taken.
bool SettledRoot(std::vector<std::uint8_t>& pixels, std::ptrdiff_t stride)
{
    constexpr int stepMs = 50, limitMs = 1000;
    std::size_t last = 0;
    for (int waited = 0; waited <= limitMs; waited += stepMs) {
        XSync(display, False);
        if (!ReadRoot(WholeScreen(), pixels.data(), stride))
            return false;
        const std::size_t now = Fingerprint(pixels);
        if (waited > 0 && now == last)
            return true;
        last = now;
        Pause(stepMs);
    }
    return true;
}

// An input-only window over the screen holds the input while the windows change, so that no
// key or click goes to the desktop beneath meanwhile.
Window MakeInputBridge()
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | FocusChangeMask;
    return XCreateWindow(display, root, 0, 0, static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight), 0,
                         0, InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
}

// A compositor came: the paint so far lies on the screen, mixed with the desktop, and the
// compositor would draw the desktop anew without it. The screen as it showed becomes the new
// window's opaque content, so nothing changes to the eye, and the paint goes on over it. It is
// read from the main window: the compositor has it kept as it was (the server copies what a
// window shows when it is redirected), while the screen itself may be half drawn anew.
void ToContent()
{
    const int bitsPerPixel = RootBitsPerPixel();
    const std::ptrdiff_t stride = platform::pixels::BytesPerRow(screenWidth, bitsPerPixel);
    std::vector<std::uint8_t> shown;
    if (mainWindow) {
        shown.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(screenHeight));
        if (!ReadRoot(WholeScreen(), shown.data(), stride, mainWindow))
            shown.clear();
    }
    if (!StartContent(screenWidth, screenHeight))
        return;
    StopRootScreen();
    if (!mainWindow)
        return;
    if (!shown.empty()) {
        const std::ptrdiff_t contentStride = static_cast<std::ptrdiff_t>(screenWidth) * 4;
        std::vector<std::uint8_t> opaque(static_cast<std::size_t>(contentStride) * static_cast<std::size_t>(screenHeight));
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                platform::pixels::Write(opaque.data() + y * contentStride, x, 32,
                                        platform::pixels::Read(shown.data() + y * stride, x, bitsPerPixel));
        FillContent(opaque.data(), contentStride);
    }
    ReplaceMainWindow(MakeMainWindow(screenWidth, screenHeight));
    NoteDialogArea();
    ShowContent(WholeScreen());
    XFlush(display);
}

// The compositor left: the window's raw pixels would show its transparent parts black. The
// desktop is let show again beneath an input-only stand-in, the paint composed onto it once,
// and a root-mode window takes over the input.
void ToRoot()
{
    if (!mainWindow) {
        StopContent();
        StartRootScreen();
        return;
    }
    std::vector<std::uint8_t> paint(static_cast<std::size_t>(screenWidth) * 4 * static_cast<std::size_t>(screenHeight));
    const std::ptrdiff_t paintStride = static_cast<std::ptrdiff_t>(screenWidth) * 4;
    ReadContent(WholeScreen(), paint.data(), paintStride);
    StopContent();
    StartRootScreen();
    ReplaceMainWindow(MakeInputBridge());

    const int bitsPerPixel = RootBitsPerPixel();
    const std::ptrdiff_t stride = platform::pixels::BytesPerRow(screenWidth, bitsPerPixel);
    std::vector<std::uint8_t> desktop(static_cast<std::size_t>(stride) * static_cast<std::size_t>(screenHeight));
    if (SettledRoot(desktop, stride)) {
        // Premultiplied source over the desktop, rounded, as the layer blends.
        for (int y = 0; y < screenHeight; ++y) {
            std::uint8_t* row = desktop.data() + y * stride;
            const std::uint8_t* over = paint.data() + y * paintStride;
            for (int x = 0; x < screenWidth; ++x, over += 4) {
                if (over[3] == 0)
                    continue;
                const COLORREF beneath = platform::pixels::Read(row, x, bitsPerPixel);
                auto mix = [&](unsigned source, unsigned under) {
                    return static_cast<BYTE>(source + (under * (255u - over[3]) + 127u) / 255u);
                };
                platform::pixels::Write(row, x, bitsPerPixel,
                                        RGB(mix(over[2], GetRValue(beneath)), mix(over[1], GetGValue(beneath)),
                                            mix(over[0], GetBValue(beneath))));
            }
        }
        KeepWritesOff(DialogArea());
        WriteRoot(WholeScreen(), desktop.data(), stride);
    }
    ReplaceMainWindow(MakeMainWindow(screenWidth, screenHeight));
    NoteDialogArea();
    XFlush(display);
}

void FollowCompositor()
{
    const bool runs = CompositorRuns();
    if (runs == (contentVisual != nullptr))
        return;
    if (runs)
        ToContent();
    else
        ToRoot();
}

} // namespace

void StartWatching()
{
    int error = 0;
    if (XFixesQueryExtension(display, &fixesEventBase, &error)) {
        const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        XFixesSelectSelectionInput(display, root, XInternAtom(display, selection.c_str(), False),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        fixesEventBase = -1;
    }
    if (XRRQueryExtension(display, &randrEventBase, &error))
        XRRSelectInput(display, root, RRScreenChangeNotifyMask);
    else
        randrEventBase = -1;
}

bool HandleDesktopEvent(const XEvent& event)
{
    if (fixesEventBase >= 0 && event.type == fixesEventBase + XFixesSelectionNotify) {
        FollowCompositor();
        return true;
    }
    if (randrEventBase >= 0 && event.type == randrEventBase + RRScreenChangeNotify) {
        XEvent copy = event;
        XRRUpdateConfiguration(&copy);
        RefreshScreenSize();
        return true;
    }
    return false;
}

// A Wayland session's X server says what it is: newer ones by their own extension, every one
// by its outputs' names. The environment would only tell what the starting shell inherited.
bool ServerIsXWayland()
{
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error))
        return true;
    if (!XRRQueryExtension(display, &event, &error))
        return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return false;
    bool named = false;
    for (int i = 0; i < resources->noutput && !named; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!output)
            continue;
        named = output->name && std::strncmp(output->name, "XWAYLAND", 8) == 0;
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return named;
}

bool RefreshScreenSize()
{
    Window rootReturn = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (DisplayLost() || !XGetGeometry(display, root, &rootReturn, &x, &y, &width, &height, &border, &depth))
        return false;
    if (static_cast<int>(width) == screenWidth && static_cast<int>(height) == screenHeight)
        return false;
    screenWidth = static_cast<int>(width);
    screenHeight = static_cast<int>(height);
    if (contentVisual)
        ResizeContent(screenWidth, screenHeight);
    else
        StartRootScreen();
    FitMainWindow();
    KeepDialogOnScreen();
    NoteDialogArea();
    XFlush(display);
    return true;
}

} // namespace x11
