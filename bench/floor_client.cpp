// The floor of the end-to-end benchmark: a stand-in for the program that makes the window the
// program makes in a mode and, for each motion while the left button is held, sends the X
// requests one stamp of the default nozzle (19 x 19) sends there, and nothing else:
//   root     an override-redirect window without background over the screen; a stamp reads
//            its square of the root through MIT-SHM (one round trip) and writes it back with
//            one XPutImage, flushed, not synced;
//   argb     an override-redirect 32-bit ARGB window over the screen, as under a compositing
//            manager; a stamp is one XPutImage of its square into the window, flushed;
//   managed  the same ARGB window, managed: maximized and undecorated, as on weston's XWayland.
// Its square is opaque, in the color of the digit key last pressed (the program's first
// slots), so that stamp_flood sees it as it sees a stamp; motions that arrive together are
// taken as one, at the latest place, as the program takes them. It is titled "Zorbatik",
// holds the keyboard as the program does, wears a cursor of the program's size and hotspot,
// and ends with 0 on Escape. The program's timer adds a stamp every 100 ms while the button
// is held (a tenth of a per cent of the motions at 1,000 a second); the floor leaves it out.
//
// Usage: floor_client root|argb|managed      Exit code 0 on Escape, 1 when a step fails.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace {

enum class Mode { Root, Argb, Managed };

constexpr int side = 19;
constexpr int reach = side / 2;
// The program's first ten slots, as 0xRRGGBB.
constexpr std::array<unsigned, 10> slotColors = {0x000000, 0xFF0000, 0x008000, 0x000080, 0x502800,
                                                 0xFFFF00, 0x800080, 0xFF8000, 0xFFFFFF, 0x808080};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "floor_client: %s\n", what);
    std::exit(1);
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

struct Floor {
    Display* display = nullptr;
    Window root = None;
    Window window = None;
    Mode mode = Mode::Root;
    int width = 0;
    int height = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // The stamp's square as the server takes it, and (root mode) the shared image it is read into.
    XImage* square = nullptr;
    std::vector<char> squarePixels;
    XShmSegmentInfo segment{};
    XImage* shared = nullptr;
    bool keyboardHeld = false;
};

unsigned long Field(unsigned level, unsigned long mask)
{
    const unsigned long lowest = mask & (~mask + 1);
    return (level * (mask / lowest) + 127) / 255 * lowest;
}

void SetColor(Floor& floor, unsigned rgb)
{
    const unsigned red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    // Opaque: premultiplied ARGB is the color itself with full alpha.
    const unsigned long pixel = floor.mode == Mode::Root
                                    ? Field(red, floor.visual->red_mask) | Field(green, floor.visual->green_mask) |
                                          Field(blue, floor.visual->blue_mask)
                                    : 0xFF000000ul | rgb;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            XPutPixel(floor.square, x, y, pixel);
}

void AttachShared(Floor& floor)
{
    if (!XShmQueryExtension(floor.display))
        Fail("the server has no MIT-SHM, which the program reads through");
    floor.shared = XShmCreateImage(floor.display, floor.visual, static_cast<unsigned>(floor.depth), ZPixmap, nullptr,
                                   &floor.segment, side, side);
    if (!floor.shared)
        Fail("cannot make a shared image");
    floor.segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(floor.shared->bytes_per_line) * side,
                                 IPC_CREAT | 0600);
    floor.segment.shmaddr = floor.shared->data = static_cast<char*>(shmat(floor.segment.shmid, nullptr, 0));
    floor.segment.readOnly = False;
    const bool attached = floor.segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(floor.display, &floor.segment);
    XSync(floor.display, False);
    shmctl(floor.segment.shmid, IPC_RMID, nullptr);
    if (!attached)
        Fail("cannot attach a shared image");
}

void MakeWindow(Floor& floor)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = floor.mode == Mode::Managed ? False : True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | FocusChangeMask | StructureNotifyMask;
    unsigned long mask = CWOverrideRedirect | CWEventMask;
    if (floor.mode == Mode::Root) {
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    } else {
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.colormap = XCreateColormap(floor.display, floor.root, floor.visual, AllocNone);
        mask |= CWBackPixel | CWBorderPixel | CWColormap;
    }
    floor.window = XCreateWindow(floor.display, floor.root, 0, 0, static_cast<unsigned>(floor.width),
                                 static_cast<unsigned>(floor.height), 0, floor.depth, InputOutput, floor.visual, mask,
                                 &attributes);
    XStoreName(floor.display, floor.window, "Zorbatik");
    if (floor.mode == Mode::Managed) {
        const Atom maximized[] = {XInternAtom(floor.display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                                  XInternAtom(floor.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(floor.display, floor.window, XInternAtom(floor.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(maximized), 2);
        const long undecorated[5] = {2, 0, 0, 0, 0};
        const Atom motif = XInternAtom(floor.display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(floor.display, floor.window, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(undecorated), 5);
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.width = floor.width;
        size.height = floor.height;
        XSetWMNormalHints(floor.display, floor.window, &size);
    }
}

// 32 x 32 with the program's hotspot (25, 9) when its can is mirrored, as it starts; its
// pixels lie below the hotspot, on no spot that stamp_flood has sent and not yet seen.
void WearCursor(Floor& floor)
{
    XcursorImage* image = XcursorImageCreate(32, 32);
    if (!image)
        Fail("cannot make the cursor");
    image->xhot = 25;
    image->yhot = 9;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image->pixels[y * 32 + x] = x >= 10 && x < 30 && y >= 12 && y < 28 ? 0xFF000000u : 0;
    XDefineCursor(floor.display, floor.window, XcursorImageLoadCursor(floor.display, image));
    XcursorImageDestroy(image);
}

void Start(Floor& floor, Mode mode)
{
    floor.mode = mode;
    floor.display = XOpenDisplay(nullptr);
    if (!floor.display)
        Fail("cannot open the X display");
    XSetErrorHandler(IgnoreError);
    const int screen = DefaultScreen(floor.display);
    floor.root = RootWindow(floor.display, screen);
    floor.width = DisplayWidth(floor.display, screen);
    floor.height = DisplayHeight(floor.display, screen);
    if (mode == Mode::Root) {
        floor.visual = DefaultVisual(floor.display, screen);
        floor.depth = DefaultDepth(floor.display, screen);
        AttachShared(floor);
        XGCValues values{};
        values.subwindow_mode = IncludeInferiors;
        values.graphics_exposures = False;
        floor.gc = XCreateGC(floor.display, floor.root, GCSubwindowMode | GCGraphicsExposures, &values);
    } else {
        XVisualInfo info{};
        if (!XMatchVisualInfo(floor.display, screen, 32, TrueColor, &info))
            Fail("the display offers no 32-bit visual");
        floor.visual = info.visual;
        floor.depth = 32;
    }
    MakeWindow(floor);
    if (mode != Mode::Root) {
        XGCValues values{};
        values.graphics_exposures = False;
        floor.gc = XCreateGC(floor.display, floor.window, GCGraphicsExposures, &values);
    }
    floor.square = XCreateImage(floor.display, floor.visual, static_cast<unsigned>(floor.depth), ZPixmap, 0, nullptr,
                                side, side, 32, 0);
    if (!floor.square)
        Fail("cannot make the stamp's image");
    floor.squarePixels.assign(static_cast<std::size_t>(floor.square->bytes_per_line) * side, 0);
    floor.square->data = floor.squarePixels.data();
    SetColor(floor, slotColors[0]);
    WearCursor(floor);
    XMapRaised(floor.display, floor.window);
    XFlush(floor.display);
}

// As the program does: the focus, and the grab once the window is viewable.
void TakeKeyboard(Floor& floor)
{
    if (floor.keyboardHeld)
        return;
    XSetInputFocus(floor.display, floor.window, RevertToParent, CurrentTime);
    floor.keyboardHeld = XGrabKeyboard(floor.display, floor.window, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                         GrabSuccess;
}

void Stamp(Floor& floor, int x, int y)
{
    if (floor.mode == Mode::Root) {
        XShmGetImage(floor.display, floor.root, floor.shared, x - reach, y - reach, AllPlanes);
        XPutImage(floor.display, floor.root, floor.gc, floor.square, 0, 0, x - reach, y - reach, side, side);
    } else {
        XPutImage(floor.display, floor.window, floor.gc, floor.square, 0, 0, x - reach, y - reach, side, side);
    }
    XFlush(floor.display);
}

struct Pointer {
    bool held = false;
    bool moved = false;
    int x = 0;
    int y = 0;
};

// One event; false on Escape.
bool Handle(Floor& floor, XEvent& event, Pointer& pointer)
{
    switch (event.type) {
    case MapNotify:
    case Expose:
    case FocusIn:
        TakeKeyboard(floor);
        break;
    case KeyPress: {
        const KeySym symbol = XLookupKeysym(&event.xkey, 0);
        if (symbol == XK_Escape)
            return false;
        if (symbol >= XK_0 && symbol <= XK_9)
            SetColor(floor, slotColors[symbol - XK_0]);
        break;
    }
    case ButtonPress:
    case ButtonRelease:
        if (event.xbutton.button != Button1)
            break;
        pointer.held = event.type == ButtonPress;
        if (pointer.held)
            Stamp(floor, event.xbutton.x, event.xbutton.y);
        break;
    case MotionNotify:
        pointer.moved = true;
        pointer.x = event.xmotion.x;
        pointer.y = event.xmotion.y;
        break;
    default:
        break;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "root" && mode != "argb" && mode != "managed") {
        std::fprintf(stderr, "usage: floor_client root|argb|managed\n");
        return 2;
    }
    Floor floor;
    Start(floor, mode == "root" ? Mode::Root : mode == "argb" ? Mode::Argb : Mode::Managed);
    Pointer pointer;
    for (;;) {
        XEvent event;
        XNextEvent(floor.display, &event);
        if (!Handle(floor, event, pointer))
            return 0;
        while (XPending(floor.display) > 0) {
            XNextEvent(floor.display, &event);
            if (!Handle(floor, event, pointer))
                return 0;
        }
        if (pointer.moved && pointer.held)
            Stamp(floor, pointer.x, pointer.y);
        pointer.moved = false;
    }
}
