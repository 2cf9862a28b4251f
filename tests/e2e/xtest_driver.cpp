// Drives and observes a program on an X server: input through XTest, the pointer's image
// through XFixes, pixels of the screen. Commands run in order, from the command line:
//   move X Y | down B | up B | click B | key NAME | keydown NAME | keyup NAME | wait MS
//   clock              once the server has the input sent so far, prints the driver's own
//                      monotonic clock in milliseconds
//   pixel X Y          prints the screen's pixel as RRGGBB
//   grab X Y W H FILE  writes that area of the screen as a binary PPM, 8 bits a channel
//   cursor FILE        prints "WIDTHxHEIGHT HOTX,HOTY" and writes the pointer image as PAM
//   cm-owner           succeeds when a compositing manager owns the screen's _NET_WM_CM_S
//   background         lays the known test pattern (pattern.h) on the root window,
//                      kept by the server after this client has gone
//   hold-keyboard MS   holds the keyboard grab for MS ms, as another program may
//   keyboard-taken     succeeds when another client holds the keyboard grab
//   pointer-taken      succeeds when another client holds the pointer grab
//   window MS          maps an ordinary window titled "Another window" for MS ms, then closes it
//   cover X Y W H MS   another window, plain grey, lies over that area for MS ms, then goes
//   showing-desktop ON asks the window manager to show the desktop (1) or the windows again
//                      (0), as a task bar's button does
// NAME is a keysym name ("Escape", "2", "plus", "KP_Add", "F4", "Alt_L"); a key that needs
// Shift on this keyboard ("plus") is pressed with Shift; keypad keys follow Num Lock
// ("key Num_Lock" toggles it). Exit code 0, or 2 on a bad command.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include "pattern.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* display = nullptr;

struct Key {
    KeyCode code;
    bool shifted;
};

bool FindKey(const char* name, Key& key)
{
    const KeySym symbol = XStringToKeysym(name);
    if (symbol == NoSymbol)
        return false;
    key.code = XKeysymToKeycode(display, symbol);
    if (key.code == 0)
        return false;
    // Keypad keys go by Num Lock, not by Shift.
    key.shifted = !IsKeypadKey(symbol) && XkbKeycodeToKeysym(display, key.code, 0, 0) != symbol &&
                  XkbKeycodeToKeysym(display, key.code, 0, 1) == symbol;
    return true;
}

void SendKey(const Key& key, bool press)
{
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (key.shifted && press)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, key.code, press, CurrentTime);
    if (key.shifted && !press)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// A channel of a true-colour pixel widened to 8 bits by repeating its high bits, as the
// programs under test widen 5- and 6-bit channels.
unsigned Level(unsigned long pixel, unsigned long mask)
{
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    while ((mask >> (shift + bits)) & 1)
        ++bits;
    unsigned value = static_cast<unsigned>((pixel & mask) >> shift) << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        value |= value >> bits;
    return value & 0xFF;
}

// The area's pixels as 8-bit red, green, blue, top row first; false when it cannot be read.
bool ReadArea(int x, int y, int width, int height, std::vector<unsigned char>& rgb)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    rgb.clear();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask})
                rgb.push_back(static_cast<unsigned char>(Level(pixel, mask)));
        }
    XDestroyImage(image);
    return true;
}

bool PrintPixel(int x, int y)
{
    std::vector<unsigned char> rgb;
    if (!ReadArea(x, y, 1, 1, rgb))
        return false;
    std::printf("%02X%02X%02X\n", rgb[0], rgb[1], rgb[2]);
    return true;
}

bool WriteArea(int x, int y, int width, int height, const char* path)
{
    std::vector<unsigned char> rgb;
    if (width <= 0 || height <= 0 || !ReadArea(x, y, width, height, rgb))
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && written;
}

unsigned long Encode(unsigned level, unsigned long mask)
{
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    while ((mask >> (shift + bits)) & 1)
        ++bits;
    return (static_cast<unsigned long>(level >> (8 - bits)) << shift) & mask;
}

// The pattern becomes the root's background pixmap, named in the root's properties as a
// desktop background is, so that a compositing manager draws it too. The pixmap outlives
// this client (RetainPermanent); the server, started with -noreset, keeps it all run long.
bool LayBackground()
{
    const int screen = DefaultScreen(display);
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const int depth = DefaultDepth(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), BitmapPad(display), 0);
    if (!image)
        return false;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<unsigned, 3> rgb = PatternPixel(x, y, width, height);
            XPutPixel(image, x, y,
                      Encode(rgb[0], visual->red_mask) | Encode(rgb[1], visual->green_mask) |
                          Encode(rgb[2], visual->blue_mask));
        }
    XSetCloseDownMode(display, RetainPermanent);
    const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        static_cast<unsigned>(depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"}) {
        const Atom atom = XInternAtom(display, name, False);
        XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pixmap), 1);
    }
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    return true;
}

// Another program's window over the area, mapped above everything and unmapped again, as
// when a window passes over the program's own.
bool Cover(int x, int y, int width, int height, int ms)
{
    if (width <= 0 || height <= 0)
        return false;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = (WhitePixel(display, screen) + BlackPixel(display, screen)) / 2;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    XDestroyWindow(display, window);
    XSync(display, False);
    return true;
}

// The request of EWMH's _NET_SHOWING_DESKTOP, to the root window as the manager expects it.
bool ShowingDesktop(long on)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = DefaultRootWindow(display);
    request.xclient.message_type = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = on;
    return XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                      &request) != 0;
}

// Straight (not premultiplied) RGBA, top row first.
bool WriteCursor(const char* path)
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor)
        return false;
    std::printf("%dx%d %d,%d\n", cursor->width, cursor->height, cursor->xhot, cursor->yhot);
    std::FILE* file = std::fopen(path, "wb");
    if (file) {
        std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", cursor->width,
                     cursor->height);
        for (int i = 0; i < cursor->width * cursor->height; ++i) {
            const unsigned long argb = cursor->pixels[i];
            const unsigned alpha = (argb >> 24) & 0xFF;
            auto straight = [alpha](unsigned premultiplied) {
                return static_cast<unsigned char>(alpha ? std::min(255u, (premultiplied * 255 + alpha / 2) / alpha) : 0);
            };
            const unsigned char rgba[4] = {straight((argb >> 16) & 0xFF), straight((argb >> 8) & 0xFF),
                                           straight(argb & 0xFF), static_cast<unsigned char>(alpha)};
            std::fwrite(rgba, 1, 4, file);
        }
        std::fclose(file);
    }
    XFree(cursor);
    return file != nullptr;
}

void Pause(int ms)
{
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool HoldKeyboard(int ms)
{
    const int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status != GrabSuccess) {
        std::fprintf(stderr, "xtest_driver: the keyboard is held already\n");
        return false;
    }
    Pause(ms);
    XUngrabKeyboard(display, CurrentTime);
    return true;
}

bool KeyboardTaken()
{
    const int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    return status == AlreadyGrabbed;
}

bool PointerTaken()
{
    const int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    return status == AlreadyGrabbed;
}

// A window such as any program shows: managed, focused by the window manager, then gone.
bool ShowAnotherWindow(int ms)
{
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 240, 120, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Another window");
    XMapRaised(display, window);
    Pause(ms);
    XDestroyWindow(display, window);
    XSync(display, False);
    return true;
}

// Runs the command at argv[at]; the index after it, or 0 on a bad command.
int Run(int argc, char** argv, int at)
{
    const std::string command = argv[at];
    auto number = [&](int offset) { return std::atoi(argv[at + offset]); };
    auto has = [&](int count) { return at + count < argc; };
    Key key{};
    if (command == "move" && has(2)) {
        XTestFakeMotionEvent(display, -1, number(1), number(2), CurrentTime);
        return at + 3;
    }
    if ((command == "down" || command == "up" || command == "click") && has(1)) {
        const unsigned button = static_cast<unsigned>(number(1));
        if (command != "up")
            XTestFakeButtonEvent(display, button, True, CurrentTime);
        if (command != "down")
            XTestFakeButtonEvent(display, button, False, CurrentTime);
        return at + 2;
    }
    if ((command == "key" || command == "keydown" || command == "keyup") && has(1) && FindKey(argv[at + 1], key)) {
        if (command != "keyup")
            SendKey(key, true);
        if (command != "keydown")
            SendKey(key, false);
        return at + 2;
    }
    if (command == "wait" && has(1)) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(number(1)));
        return at + 2;
    }
    if (command == "clock") {
        XSync(display, False);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
        std::fflush(stdout);
        return at + 1;
    }
    if (command == "pixel" && has(2))
        return PrintPixel(number(1), number(2)) ? at + 3 : 0;
    if (command == "grab" && has(5))
        return WriteArea(number(1), number(2), number(3), number(4), argv[at + 5]) ? at + 6 : 0;
    if (command == "cm-owner") {
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None ? at + 1 : 0;
    }
    if (command == "cover" && has(5))
        return Cover(number(1), number(2), number(3), number(4), number(5)) ? at + 6 : 0;
    if (command == "background")
        return LayBackground() ? at + 1 : 0;
    if (command == "cursor" && has(1))
        return WriteCursor(argv[at + 1]) ? at + 2 : 0;
    if (command == "hold-keyboard" && has(1))
        return HoldKeyboard(number(1)) ? at + 2 : 0;
    if (command == "keyboard-taken")
        return KeyboardTaken() ? at + 1 : 0;
    if (command == "showing-desktop" && has(1))
        return ShowingDesktop(number(1)) ? at + 2 : 0;
    if (command == "pointer-taken")
        return PointerTaken() ? at + 1 : 0;
    if (command == "window" && has(1))
        return ShowAnotherWindow(number(1)) ? at + 2 : 0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xtest_driver: cannot open the X display \"%s\"\n", XDisplayName(nullptr));
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "xtest_driver: the X server has no XTEST extension\n");
        return 1;
    }
    for (int at = 1; at < argc;) {
        const int next = Run(argc, argv, at);
        if (next == 0) {
            std::fprintf(stderr, "xtest_driver: cannot do \"%s\"\n", argv[at]);
            XCloseDisplay(display);
            return 2;
        }
        at = next;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
