// The connection to the X server: opening it, its errors, and the end of the process.
#include "x11.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace x11 {

Display* display = nullptr;
Window root = None;

namespace {

bool errorSeen = false;

// Xlib's own handler ends the process on any error; a window that vanished between two
// requests, or an extension refused on a remote display, is not worth dying for.
int RecordError(Display*, XErrorEvent*)
{
    errorSeen = true;
    return 0;
}

} // namespace

void ClearError() { errorSeen = false; }
bool ErrorSeen() { return errorSeen; }

} // namespace x11

namespace backend {

bool Start()
{
    using namespace x11;
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zorbatik: cannot open the X display \"%s\" (is DISPLAY set?)\n", XDisplayName(nullptr));
        return false;
    }
    XSetErrorHandler(RecordError);
    root = DefaultRootWindow(display);
    StartScreen();
    StartEvents();
    return true;
}

void EndProcess(int exitCode)
{
    // What was drawn last must reach the server; closing the connection then releases the
    // keyboard grab, the windows and the cursor.
    if (x11::display)
        XFlush(x11::display);
#if defined(__SANITIZE_ADDRESS__)
    // _exit skips the leak check that LeakSanitizer makes at exit: a sanitized build makes it
    // here, so that memory lost during the run fails it.
    __lsan_do_leak_check();
#endif
    _exit(exitCode);
}

} // namespace backend
