// X input to backend events: keys with virtual-key codes and their characters, buttons, the
// wheel, motion and exposure of the main window; the wait on the connection; the clock, the
// pointer and the keyboard's repeat rate.
#include "x11.h"
#include "win32_api.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace x11 {
namespace {

std::deque<backend::Event> ownEvents;
bool pointerKnown = false;
int pointerX = 0;
int pointerY = 0;
std::bitset<256> keysDown;
bool detectableRepeat = false;

// The signals that end a session or a terminal's program: each asks the program to close as
// the loss of the display does, so that it saves what is to be saved. The handler only
// writes the signal's number into a pipe that the wait watches.
constexpr int closingSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

void NoteSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A second signal of the same kind ends the process at once, as its sender then means.
void WatchSignals()
{
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int number : closingSignals)
        sigaction(number, &action, nullptr);
}

// The signals that arrived, each told once and turned into the close.
void TakeSignals()
{
    char byte = 0;
    while (signalPipe[0] >= 0 && read(signalPipe[0], &byte, 1) == 1) {
        std::fprintf(stderr, "zorbatik: %s (SIG%s); closing as Escape does\n", strsignal(byte), sigabbrev_np(byte));
        QueueEvent(backend::Event{backend::EventType::Close});
    }
}

// Keys that are not letters, digits or function keys, by their unshifted symbol; the
// keypad's by what Num Lock makes of them, where the server names no places.
constexpr std::pair<KeySym, unsigned> namedKeys[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN},
    {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE},
    {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24},
    {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN},
    {XK_Print, 0x2C}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E},
    {XK_KP_Prior, 0x21}, {XK_KP_Next, 0x22}, {XK_KP_End, 0x23}, {XK_KP_Home, 0x24},
    {XK_KP_Left, VK_LEFT}, {XK_KP_Up, VK_UP}, {XK_KP_Right, VK_RIGHT}, {XK_KP_Down, VK_DOWN},
    {XK_KP_Begin, 0x0C}, {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E},
    {XK_KP_Multiply, 0x6A}, {XK_KP_Add, VK_ADD}, {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Meta_L, VK_MENU}, {XK_Meta_R, VK_MENU},
    {XK_Num_Lock, 0x90}, {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA}, {XK_equal, VK_OEM_PLUS}, {XK_plus, VK_OEM_PLUS}, {XK_comma, 0xBC},
    {XK_minus, VK_OEM_MINUS}, {XK_period, 0xBE}, {XK_slash, 0xBF}, {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB}, {XK_backslash, 0xDC}, {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
};

// Keys whose virtual key Windows takes from their place on the keyboard, whatever the layout
// prints on them, by the names the server gives the places: the digit row is '1' to '0' on
// French and Belgian AZERTY and on Czech and Slovak layouts too, where the unshifted
// characters are others ("&", "+", accents). The keypad's digits and decimal point are the
// numeric keys while Num Lock is on and Shift is not held, else the moving keys. Letters and
// the rest go by the layout's symbol (AZERTY's "a" key is 'A').
struct PlacedKey {
    const char* name;
    unsigned numeric;
    unsigned moving;
};
constexpr PlacedKey placedKeys[] = {
    {"AE01", '1', '1'}, {"AE02", '2', '2'}, {"AE03", '3', '3'}, {"AE04", '4', '4'}, {"AE05", '5', '5'},
    {"AE06", '6', '6'}, {"AE07", '7', '7'}, {"AE08", '8', '8'}, {"AE09", '9', '9'}, {"AE10", '0', '0'},
    {"KP0", VK_NUMPAD0 + 0, 0x2D}, {"KP1", VK_NUMPAD0 + 1, 0x23}, {"KP2", VK_NUMPAD0 + 2, VK_DOWN},
    {"KP3", VK_NUMPAD0 + 3, 0x22}, {"KP4", VK_NUMPAD0 + 4, VK_LEFT}, {"KP5", VK_NUMPAD0 + 5, 0x0C},
    {"KP6", VK_NUMPAD0 + 6, VK_RIGHT}, {"KP7", VK_NUMPAD0 + 7, 0x24}, {"KP8", VK_NUMPAD0 + 8, VK_UP},
    {"KP9", VK_NUMPAD0 + 9, 0x21}, {"KPDL", 0x6E, 0x2E},
    {"KPAD", VK_ADD, VK_ADD}, {"KPSU", VK_SUBTRACT, VK_SUBTRACT}, {"KPMU", 0x6A, 0x6A}, {"KPDV", 0x6F, 0x6F},
    {"KPEN", VK_RETURN, VK_RETURN},
};

// The placed key of each keycode, or null; and the modifier that Num Lock sets.
std::array<const PlacedKey*, 256> keyPlaces{};
unsigned numLockMask = 0;

// Asks the server for the names of its keys' places: at the start and whenever the keyboard
// changes. A server without them leaves every key to its symbol.
void ReadKeyPlaces()
{
    keyPlaces.fill(nullptr);
    numLockMask = XkbKeysymToModifiers(display, XK_Num_Lock);
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!keyboard)
        return;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < 256; ++code) {
            const std::string_view name(keyboard->names->keys[code].name,
                                        strnlen(keyboard->names->keys[code].name, XkbKeyNameLength));
            for (const PlacedKey& placed : placedKeys)
                if (name == placed.name)
                    keyPlaces[static_cast<std::size_t>(code)] = &placed;
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
}

unsigned VirtualKey(XKeyEvent& key, KeySym produced)
{
    if (const PlacedKey* placed = key.keycode < keyPlaces.size() ? keyPlaces[key.keycode] : nullptr) {
        const bool numeric = (key.state & numLockMask) != 0 && (key.state & ShiftMask) == 0;
        return numeric ? placed->numeric : placed->moving;
    }
    const KeySym symbol = IsKeypadKey(produced) ? produced : XLookupKeysym(&key, 0);
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
        return VK_NUMPAD0 + static_cast<unsigned>(symbol - XK_KP_0);
    if (symbol >= XK_a && symbol <= XK_z)
        return 'A' + static_cast<unsigned>(symbol - XK_a);
    if (symbol >= XK_A && symbol <= XK_Z)
        return 'A' + static_cast<unsigned>(symbol - XK_A);
    if (symbol >= XK_0 && symbol <= XK_9)
        return '0' + static_cast<unsigned>(symbol - XK_0);
    if (symbol >= XK_F1 && symbol <= XK_F12)
        return VK_F1 + static_cast<unsigned>(symbol - XK_F1);
    for (const auto& [keysym, virtualKey] : namedKeys)
        if (keysym == symbol)
            return virtualKey;
    return 0;
}

// Without detectable auto-repeat the server sends each repeat as a release and a press with
// the same time; the release is dropped and the press counts as the repeat. With it, such a
// pair is a real release and press (as XTest sends them in one burst).
bool IsRepeatRelease(const XKeyEvent& release)
{
    if (detectableRepeat || XEventsQueued(display, QueuedAfterReading) == 0)
        return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

bool KeyEvent(XKeyEvent& key, backend::Event& event)
{
    char character = 0;
    const unsigned virtualKey = VirtualKeyOf(key, character);
    const bool alt = (key.state & Mod1Mask) != 0;
    if (key.type == KeyRelease) {
        if (IsRepeatRelease(key))
            return false;
        keysDown.reset(key.keycode);
        event = backend::Event{backend::EventType::KeyUp};
        event.virtualKey = virtualKey;
        event.alt = alt;
        return true;
    }
    event = backend::Event{backend::EventType::KeyDown};
    event.virtualKey = virtualKey;
    event.character = character;
    event.repeat = keysDown.test(key.keycode);
    event.alt = alt || virtualKey == VK_MENU;
    keysDown.set(key.keycode);
    return true;
}

bool ButtonEvent(const XButtonEvent& button, backend::Event& event)
{
    const bool press = button.type == ButtonPress;
    if (button.button == Button4 || button.button == Button5) {
        // The wheel's release carries nothing.
        if (!press)
            return false;
        event = backend::Event{backend::EventType::Wheel};
        event.delta = button.button == Button4 ? 120 : -120;
    } else if (button.button >= Button1 && button.button <= Button3) {
        event = backend::Event{press ? backend::EventType::ButtonDown : backend::EventType::ButtonUp};
        event.button = static_cast<int>(button.button);
    } else {
        return false;
    }
    event.x = button.x;
    event.y = button.y;
    return true;
}

void NotePointerOf(const XEvent& xevent)
{
    switch (xevent.type) {
    case KeyPress:
    case KeyRelease:
        NotePointer(xevent.xkey.x_root, xevent.xkey.y_root);
        break;
    case ButtonPress:
    case ButtonRelease:
        NotePointer(xevent.xbutton.x_root, xevent.xbutton.y_root);
        break;
    case MotionNotify:
        NotePointer(xevent.xmotion.x_root, xevent.xmotion.y_root);
        break;
    case EnterNotify:
    case LeaveNotify:
        NotePointer(xevent.xcrossing.x_root, xevent.xcrossing.y_root);
        break;
    default:
        break;
    }
}

void NoteTimeOf(const XEvent& xevent)
{
    switch (xevent.type) {
    case KeyPress:
    case KeyRelease:
        lastInputTime = xevent.xkey.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        lastInputTime = xevent.xbutton.time;
        break;
    default:
        break;
    }
}

// The backend event an X event makes, if any.
bool Translate(XEvent& xevent, backend::Event& event)
{
    NotePointerOf(xevent);
    NoteTimeOf(xevent);
    if (xevent.type == MappingNotify) {
        XRefreshKeyboardMapping(&xevent.xmapping);
        if (xevent.xmapping.request == MappingKeyboard)
            ReadKeyPlaces();
        return false;
    }
    if (HandleDesktopEvent(xevent) || HandleNameEvent(xevent))
        return false;
    if (IsDialogWindow(xevent.xany.window)) {
        HandleDialogEvent(xevent);
        return false;
    }
    if (IsWayOutWindow(xevent.xany.window)) {
        HandleWayOutEvent(xevent);
        return false;
    }
    if (!IsMainWindow(xevent.xany.window))
        return false;
    switch (xevent.type) {
    case MapNotify:
        if (xevent.xany.window == mainWindow)
            NoteMainMapped();
        return false;
    case FocusIn:
    case FocusOut:
        NoteFocusChange();
        return false;
    case KeyPress:
    case KeyRelease:
        NoteKeyReceived();
        return KeyEvent(xevent.xkey, event);
    case ButtonPress:
    case ButtonRelease:
        return ButtonEvent(xevent.xbutton, event);
    case MotionNotify:
        event = backend::Event{backend::EventType::Motion};
        event.x = xevent.xmotion.x;
        event.y = xevent.xmotion.y;
        return true;
    case Expose: {
        // A window that a mode change replaced has nothing left to repaint.
        if (xevent.xany.window != mainWindow)
            return false;
        // Its repaint must keep off where the dialog is now, not where it was.
        NoteDialogArea();
        const XExposeEvent& expose = xevent.xexpose;
        event = backend::Event{exposeEvent};
        event.area = {expose.x, expose.y, expose.x + expose.width, expose.y + expose.height};
        // The kept content comes back before the program repaints over it.
        if (contentVisual)
            ShowContent(event.area);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

unsigned VirtualKeyOf(XKeyEvent& key, char& character)
{
    char text[8];
    KeySym produced = NoSymbol;
    const int length = XLookupString(&key, text, sizeof text, &produced, nullptr);
    character = length > 0 ? text[0] : 0;
    return VirtualKey(key, produced);
}

void StartEvents()
{
    WatchSignals();
    Bool supported = False;
    detectableRepeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    ReadKeyPlaces();
}

void NotePointer(int x, int y)
{
    pointerKnown = true;
    pointerX = x;
    pointerY = y;
}

void QueueEvent(const backend::Event& event) { ownEvents.push_back(event); }

bool PrepareWhileIdle() { return mainWindow && !DialogOpen() && (WarmSharedImage() || PrepareDialog()); }

} // namespace x11

namespace backend {

using namespace x11;

bool WaitEvent(Event& event, int timeoutMs)
{
    const std::uint32_t start = NowMs();
    for (;;) {
        TakeSignals();
        // XPending flushes what we sent and reads what has come, without blocking; once the
        // display has gone it reads nothing.
        while (ownEvents.empty() && !DisplayLost() && XPending(display) > 0) {
            XEvent xevent;
            XNextEvent(display, &xevent);
            if (Translate(xevent, event))
                return true;
        }
        if (!ownEvents.empty()) {
            event = ownEvents.front();
            ownEvents.pop_front();
            return true;
        }
        if (!DisplayLost())
            RetryKeyboard();
        const std::int64_t elapsed = NowMs() - start;
        if (timeoutMs >= 0 && elapsed >= timeoutMs)
            return false;
        // Nothing to hand out yet: the time goes to readying the dialog's first opening.
        if (!DisplayLost() && PrepareWhileIdle())
            continue;
        int waitMs = timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs - elapsed);
        const int keyboardMs = KeyboardRetryMs();
        if (keyboardMs >= 0 && (waitMs < 0 || keyboardMs < waitMs))
            waitMs = keyboardMs;
        // A lost display leaves nothing to watch; its hang-up would wake the poll at once.
        pollfd watched[2] = {{DisplayLost() ? -1 : ConnectionNumber(display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        poll(watched, 2, waitMs);
        // A hang-up is read as the end of the connection by the next XPending.
    }
}

std::uint32_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

bool PointerPosition(int& x, int& y)
{
    // Events keep the position current; the server is asked only before any has told it.
    if (!pointerKnown) {
        Window rootReturn = None, child = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned buttons = 0;
        if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &buttons))
            return false;
        NotePointer(rootX, rootY);
    }
    x = pointerX;
    y = pointerY;
    return true;
}

int KeyboardRepeatSpeed()
{
    // 0 stands for about 2.5 repeats a second and 31 for about 30, in even steps between.
    unsigned delayMs = 0, intervalMs = 0;
    if (!XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delayMs, &intervalMs) || intervalMs == 0)
        return -1;
    const double perSecond = 1000.0 / intervalMs;
    return std::clamp(static_cast<int>(std::lround((perSecond - 2.5) * 31.0 / 27.5)), 0, 31);
}

} // namespace backend
