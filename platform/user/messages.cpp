// The thread's message queue: posted messages, the quit request, input from the backend,
// paint requests and timers, in the order the system hands them out; and default processing.
#include "internal.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace platform {
namespace {

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT periodMs;
    std::uint32_t dueMs;
    TIMERPROC procedure;
};

std::deque<MSG> posted;
std::deque<MSG> input;
bool quitPending = false;
int quitCode = 0;
std::vector<Timer> timers;
WPARAM buttonState = 0;
// The window that a modal dialog disables while it runs.
HWND disabledWindow = nullptr;
std::optional<backend::Event> dialogEnd;

constexpr LPARAM MouseLParam(int x, int y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x));
}

// Where an event happened, in screen coordinates.
POINT ScreenPoint(const backend::Event& event)
{
    const POINT origin = ScreenOrigin();
    return {event.x + origin.x, event.y + origin.y};
}

// A mouse message's position: in the window's own coordinates.
LPARAM MouseLParam(HWND window, const backend::Event& event)
{
    const POINT at = ScreenPoint(event);
    const RECT area = WindowArea(window);
    return MouseLParam(at.x - area.left, at.y - area.top);
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const backend::Event& event)
{
    MSG msg{window, message, wParam, lParam, backend::NowMs(), ScreenPoint(event), 0};
    return msg;
}

WPARAM ButtonFlag(int button) { return button == 1 ? MK_LBUTTON : button == 3 ? MK_RBUTTON : 0x0010; }

void QueueInput(const backend::Event& event)
{
    HWND window = MainWindow();
    if (event.type == backend::EventType::DialogClosed) {
        dialogEnd = event;
        return;
    }
    if (event.type == backend::EventType::Expose) {
        InvalidateWindowArea(window, {event.area.left, event.area.top, event.area.right, event.area.bottom});
        return;
    }
    // Posted, so that a modal loop dispatches it too.
    if (event.type == backend::EventType::Close) {
        if (window)
            PostMessageA(window, WM_CLOSE, 0, 0);
        return;
    }
    // While a modal dialog runs, its owner takes no input.
    if (!window || window == disabledWindow)
        return;
    using backend::EventType;
    switch (event.type) {
    case EventType::KeyDown: {
        const LPARAM lParam = 1 | (event.alt ? 1 << 29 : 0) | (event.repeat ? 1 << 30 : 0);
        MSG msg = Message(window, event.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, event.virtualKey, lParam, event);
        msg.lPrivate = static_cast<unsigned char>(event.character);
        input.push_back(msg);
        break;
    }
    case EventType::KeyUp: {
        const LPARAM lParam = 1 | (event.alt ? 1 << 29 : 0) | (1 << 30) | (1LL << 31);
        input.push_back(Message(window, event.alt ? WM_SYSKEYUP : WM_KEYUP, event.virtualKey, lParam, event));
        break;
    }
    case EventType::ButtonDown:
    case EventType::ButtonUp: {
        const bool down = event.type == EventType::ButtonDown;
        const UINT base = event.button == 1 ? WM_LBUTTONDOWN : event.button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        if (down)
            buttonState |= ButtonFlag(event.button);
        else
            buttonState &= ~ButtonFlag(event.button);
        input.push_back(Message(window, down ? base : base + 1, buttonState, MouseLParam(window, event), event));
        break;
    }
    case EventType::Wheel: {
        const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(event.delta)) << 16) | buttonState;
        // The wheel's position alone is in screen coordinates.
        const POINT at = ScreenPoint(event);
        input.push_back(Message(window, WM_MOUSEWHEEL, wParam, MouseLParam(at.x, at.y), event));
        break;
    }
    case EventType::Motion:
        // The system keeps one pending mouse move, the latest.
        if (!input.empty() && input.back().message == WM_MOUSEMOVE)
            input.pop_back();
        input.push_back(Message(window, WM_MOUSEMOVE, buttonState, MouseLParam(window, event), event));
        break;
    default:
        break;
    }
}

std::optional<MSG> DueTimer()
{
    const std::uint32_t now = backend::NowMs();
    for (Timer& timer : timers) {
        if (static_cast<std::int32_t>(now - timer.dueMs) >= 0) {
            timer.dueMs = now + timer.periodMs;
            MSG msg{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), now, {}, 0};
            return msg;
        }
    }
    return std::nullopt;
}

int MsUntilNextTimer()
{
    if (timers.empty())
        return -1;
    const std::uint32_t now = backend::NowMs();
    std::int32_t soonest = INT32_MAX;
    for (const Timer& timer : timers)
        soonest = std::min(soonest, static_cast<std::int32_t>(timer.dueMs - now));
    return std::max(soonest, 0);
}

// The next message for the thread; in a modal loop, false once the dialog has closed.
bool NextMessage(MSG& msg, bool modal)
{
    for (;;) {
        if (modal && dialogEnd)
            return false;
        if (!posted.empty()) {
            msg = posted.front();
            posted.pop_front();
            return true;
        }
        // The quit request comes once nothing is posted, before any input however early.
        if (quitPending && !modal) {
            quitPending = false;
            msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, backend::NowMs(), {}, 0};
            return true;
        }
        backend::Event event;
        if (backend::WaitEvent(event, 0)) {
            QueueInput(event);
            continue;
        }
        if (!input.empty()) {
            msg = input.front();
            input.pop_front();
            // Input that was queued before the dialog opened is the owner's too: dropped.
            if (modal && msg.hwnd == disabledWindow)
                continue;
            return true;
        }
        if (HWND window = WindowNeedingPaint()) {
            msg = MSG{window, WM_PAINT, 0, 0, backend::NowMs(), {}, 0};
            return true;
        }
        if (std::optional<MSG> timer = DueTimer()) {
            msg = *timer;
            return true;
        }
        if (backend::WaitEvent(event, MsUntilNextTimer()))
            QueueInput(event);
    }
}

} // namespace

void StopWindowTimers(HWND window)
{
    std::erase_if(timers, [window](const Timer& timer) { return timer.window == window; });
}

bool TimerRunning(HWND window, UINT_PTR id)
{
    return std::any_of(timers.begin(), timers.end(),
                       [window, id](const Timer& timer) { return timer.window == window && timer.id == id; });
}

backend::Event RunModalLoop(HWND owner)
{
    const HWND disabledBefore = disabledWindow;
    if (IsOwnWindow(owner))
        disabledWindow = owner;
    dialogEnd.reset();
    MSG msg;
    while (NextMessage(msg, true))
        DispatchMessageA(&msg);
    disabledWindow = disabledBefore;
    backend::Event end = *dialogEnd;
    dialogEnd.reset();
    return end;
}

void BlockThread(std::uint32_t ms)
{
    const std::uint32_t end = backend::NowMs() + ms;
    for (std::int32_t left = static_cast<std::int32_t>(ms); left > 0;
         left = static_cast<std::int32_t>(end - backend::NowMs())) {
        backend::Event event;
        if (backend::WaitEvent(event, left))
            QueueInput(event);
    }
}

void ReleaseMessages()
{
    posted.clear();
    input.clear();
    quitPending = false;
    quitCode = 0;
    timers.clear();
    buttonState = 0;
    disabledWindow = nullptr;
    dialogEnd.reset();
}

} // namespace platform

using namespace platform;

BOOL GetMessageA(MSG* message, HWND, UINT, UINT)
{
    if (!message) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    NextMessage(*message, false);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || message->lPrivate == 0)
        return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
        return FALSE;
    const UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    posted.push_back(MSG{message->hwnd, charMessage, message->lPrivate, message->lParam, message->time,
                         message->pt, 0});
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message)
        return 0;
    if (message->message == WM_TIMER && message->lParam) {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, message->time);
        return 0;
    }
    WNDPROC procedure = WindowProcedure(message->hwnd);
    return procedure ? procedure(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = WindowProcedure(window);
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsOwnWindow(window)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    posted.push_back(MSG{window, message, wParam, lParam, backend::NowMs(), {}, 0});
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    quitPending = true;
    quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC timerProc)
{
    if (Failing("SetTimer") || (window && !IsOwnWindow(window))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT periodMs = std::max(elapseMs, 10u);
    const std::uint32_t due = backend::NowMs() + periodMs;
    // A window's timer answers with a nonzero value even when its number is 0.
    const UINT_PTR result = id != 0 ? id : 1;
    for (Timer& timer : timers) {
        if (timer.window == window && timer.id == id) {
            timer = {window, id, periodMs, due, timerProc};
            return result;
        }
    }
    timers.push_back({window, id, periodMs, due, timerProc});
    return result;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    const auto removed = std::erase_if(
        timers, [window, id](const Timer& timer) { return timer.window == window && timer.id == id; });
    // A tick already taken from the queue is not recalled, as on the system.
    return removed ? TRUE : FALSE;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID pvParam, UINT)
{
    if (action != SPI_GETKEYBOARDSPEED || !pvParam || Failing("SystemParametersInfoA")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int speed = backend::KeyboardRepeatSpeed();
    if (speed < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    *static_cast<DWORD*>(pvParam) = static_cast<DWORD>(speed);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    int x = 0;
    int y = 0;
    if (!point || Failing("GetCursorPos") || !backend::PointerPosition(x, y)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    const POINT origin = ScreenOrigin();
    *point = {x + origin.x, y + origin.y};
    return TRUE;
}
