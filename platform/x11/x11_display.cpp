// The connection to the X server: opening it, its errors, and the end of the process.
#include "x11.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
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

// Whether anything takes a connection where the display's name points: the server's local
// socket (in the abstract namespace, or as a file), or its TCP port on another host.
bool ServerListens(const std::string& host, int number)
{
    const auto connects = [](int family, const sockaddr* address, socklen_t length) {
        const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = socket >= 0 && connect(socket, address, length) == 0;
        if (socket >= 0)
            close(socket);
        return connected;
    };
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            if (connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length))
                return true;
        }
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0)
        return false;
    bool listens = false;
    for (const addrinfo* at = found; at && !listens; at = at->ai_next)
        listens = connects(at->ai_family, at->ai_addr, at->ai_addrlen);
    freeaddrinfo(found);
    return listens;
}

// Why the display did not open, in terms the user can act on.
std::string WhyNoDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "DISPLAY is not set, so there is no X display to open";
    char* host = nullptr;
    int number = 0;
    if (!xcb_parse_display(name, &host, &number, nullptr))
        return "DISPLAY \"" + std::string(name) + "\" names no X display";
    const bool listens = ServerListens(host ? host : "", number);
    std::free(host);
    if (!listens)
        return "no X server answers at DISPLAY \"" + std::string(name) + "\"";
    return "the X server at DISPLAY \"" + std::string(name) +
           "\" refused the connection: it is not authorized (XAUTHORITY names the file of cookies, and \"xauth list\" "
           "shows them)";
}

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
        std::fprintf(stderr, "zorbatik: cannot open the X display: %s\n", WhyNoDisplay().c_str());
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
