// Drives and observes a program on an X server: input through XTest, the pointer's image
// through XFixes, pixels of the screen. Commands run in order, from the command line:
//   move X Y | down B | up B | click B | key NAME | keydown NAME | keyup NAME | wait MS
//   pixel X Y          prints the screen's pixel as RRGGBB
//   cursor FILE        prints "WIDTHxHEIGHT HOTX,HOTY" and writes the pointer image as PAM
// NAME is a keysym name ("Escape", "2", "plus", "KP_Add", "F4", "Alt_L"); a key that needs
// Shift on this keyboard ("plus") is pressed with Shift; keypad keys follow Num Lock
// ("key Num_Lock" toggles it). Exit code 0, or 2 on a bad command.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

bool PrintPixel(int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    auto level = [pixel](unsigned long mask) {
        const unsigned long lowest = mask & (~mask + 1);
        return static_cast<unsigned>((pixel & mask) / lowest * 255 / (mask / lowest));
    };
    std::printf("%02X%02X%02X\n", level(visual->red_mask), level(visual->green_mask), level(visual->blue_mask));
    XDestroyImage(image);
    return true;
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
    if (command == "pixel" && has(2))
        return PrintPixel(number(1), number(2)) ? at + 3 : 0;
    if (command == "cursor" && has(1))
        return WriteCursor(argv[at + 1]) ? at + 2 : 0;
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
