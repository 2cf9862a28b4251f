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
bool displayLost = false;

// Xlib's own handler ends the process on any error; a window that vanished between two
// requests, or an extension refused on a remote display, is not worth dying for.
int RecordError(Display*, XErrorEvent*)
{
    errorSeen = true;
    return 0;
}

// The server went away (it ended, or the session did). Xlib's own handlers would exit with
// 1 at once, inside whatever call noticed, with the sound thread running and the settings
// unsaved; instead the call returns, every later one is refused, and the program is asked
// to close as a close from outside asks, which saves what is to be saved.
int NoteDisplayLost(Display*)
{
    if (!displayLost) {
        displayLost = true;
        std::fprintf(stderr, "zorbatik: the X display has gone; closing\n");
        backend::Event close{backend::EventType::Close};
        QueueEvent(close);
    }
    return 0;
}

void StayAfterLoss(Display*, void*) {}

} // namespace

void ClearError() { errorSeen = false; }
bool ErrorSeen() { return errorSeen; }
bool DisplayLost() { return displayLost; }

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
    XSetIOErrorHandler(NoteDisplayLost);
    XSetIOErrorExitHandler(display, StayAfterLoss, nullptr);
    root = DefaultRootWindow(display);
    StartScreen();
    StartEvents();
    StartWatching();
    return true;
}

void EndProcess(int exitCode)
{
    // What was drawn last must reach the server; closing the connection then releases the
    // keyboard grab, the windows and the cursor.
    if (x11::display && !x11::DisplayLost())
        XFlush(x11::display);
#if defined(__SANITIZE_ADDRESS__)
    // _exit skips the leak check that LeakSanitizer makes at exit: a sanitized build makes it
    // here, so that memory lost during the run fails it.
    __lsan_do_leak_check();
#endif
    _exit(exitCode);
}

} // namespace backend
