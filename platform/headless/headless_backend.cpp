// The headless machine behind the backend seam.
#include "headless.h"
#include "gdi/pixels.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <variant>

namespace headless {
namespace {

struct ProcessEnded {
    int exitCode;
};
struct ScriptEnded {};

struct Pause {
    std::uint32_t remainingMs;
};
struct DialogMove {
    int left;
    int top;
};
struct DialogCustom {
    int index;
    COLORREF color;
};
struct DialogClose {
    bool accepted;
    COLORREF color;
};
using Step = std::variant<backend::Event, Pause, std::function<void()>, DialogMove, DialogCustom, DialogClose>;

Machine machine;
// What the screen shows. Where the machine composes, it is made of the desktop (what is drawn
// on the screen's context) and the main window's own surface above it, and the dialog above both.
std::vector<std::uint8_t> screen;
std::vector<std::uint8_t> desktop;
std::vector<std::uint8_t> windowSurface;
backend::Rect windowArea{};
int stride = 0;
std::deque<Step> script;
std::uint32_t now = 0;
int pointerX = 0;
int pointerY = 0;
std::set<unsigned> keysDown;
bool windowCreated = false;
bool windowShown = false;
std::string windowTitle;
CursorImage cursor;
std::vector<SoundEvent> sounds;
DialogState dialog;
std::vector<std::unique_ptr<std::uint8_t[]>> screenCopies;
bool running = false;
std::set<std::string> claimedNames;
int checksScripted = 0;
int checksRun = 0;

int BytesPerPixel() { return machine.bitsPerPixel / 8; }
std::uint8_t* RowOf(std::vector<std::uint8_t>& pixels, int y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * stride; }

backend::Rect OnScreen(backend::Rect area)
{
    return {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, machine.width),
            std::min(area.bottom, machine.height)};
}

// Copies columns left to right of row y from a surface to the screen, but where the open
// dialog lies over them.
void ShowSpan(std::vector<std::uint8_t>& from, int y, int left, int right)
{
    const int bytes = BytesPerPixel();
    auto copy = [&](int l, int r) {
        if (l < r)
            std::memcpy(RowOf(screen, y) + l * bytes, RowOf(from, y) + l * bytes, static_cast<std::size_t>((r - l) * bytes));
    };
    if (!dialog.open || y < dialog.area.top || y >= dialog.area.bottom) {
        copy(left, right);
        return;
    }
    copy(left, std::min(right, dialog.area.left));
    copy(std::max(left, dialog.area.right), right);
}

// Shows the area anew from the surfaces that make it up, the dialog's face left on top.
void Compose(backend::Rect area)
{
    const backend::Rect shown = OnScreen(area);
    for (int y = shown.top; y < shown.bottom; ++y) {
        const bool windowRow = windowShown && y >= windowArea.top && y < windowArea.bottom;
        const int windowLeft = windowRow ? std::clamp(windowArea.left, shown.left, shown.right) : shown.right;
        const int windowRight = windowRow ? std::clamp(windowArea.right, windowLeft, shown.right) : shown.right;
        ShowSpan(desktop, y, shown.left, windowLeft);
        ShowSpan(windowSurface, y, windowLeft, windowRight);
        ShowSpan(desktop, y, windowRight, shown.right);
    }
}

void CopyIn(std::vector<std::uint8_t>& to, backend::Rect area, const std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    const int bytes = (area.right - area.left) * BytesPerPixel();
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(RowOf(to, y) + area.left * BytesPerPixel(), pixels + (y - area.top) * rowStride,
                    static_cast<std::size_t>(bytes));
}

void CopyOut(std::vector<std::uint8_t>& from, backend::Rect area, std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    // The rectangle's own bytes: rounded up to whole words they would run past the last pixel.
    const int bytes = (area.right - area.left) * machine.bitsPerPixel / 8;
    const int offset = area.left * machine.bitsPerPixel / 8;
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(pixels + (y - area.top) * rowStride, RowOf(from, y) + offset, static_cast<std::size_t>(bytes));
}

void PaintDialog()
{
    for (int y = std::max(dialog.area.top, 0); y < std::min(dialog.area.bottom, machine.height); ++y)
        for (int x = std::max(dialog.area.left, 0); x < std::min(dialog.area.right, machine.width); ++x)
            platform::pixels::Write(ScreenRow(y), x, machine.bitsPerPixel, dialogFace);
}

backend::Event ExposeEvent(backend::Rect area)
{
    backend::Event event{backend::EventType::Expose};
    event.area = area;
    return event;
}

// What the dialog uncovers: where the machine composes it shows the surfaces beneath at once,
// elsewhere the window is asked to repaint it.
void Uncover(backend::Rect area)
{
    if (machine.composes)
        Compose(area);
    else
        script.push_front(ExposeEvent(area));
}

void Apply(const DialogMove& move)
{
    const backend::Rect old = dialog.area;
    const int width = old.right - old.left, height = old.bottom - old.top;
    dialog.area = {move.left, move.top, move.left + width, move.top + height};
    PaintDialog();
    Uncover(old);
}

void Apply(const DialogClose& close)
{
    backend::Event closed{backend::EventType::DialogClosed};
    closed.accepted = close.accepted;
    closed.color = close.color;
    std::copy(std::begin(dialog.customColors), std::end(dialog.customColors), closed.customColors);
    dialog.open = false;
    script.push_front(closed);
    Uncover(dialog.area);
}

void Push(Step step) { script.push_back(std::move(step)); }

void LoseWindowSurface(backend::Rect area)
{
    const backend::Rect lost = OnScreen(area);
    for (int y = lost.top; y < lost.bottom; ++y)
        std::memset(RowOf(windowSurface, y) + lost.left * BytesPerPixel(), 0,
                    static_cast<std::size_t>((lost.right - lost.left) * BytesPerPixel()));
    Compose(lost);
}

backend::Event InputEvent(backend::EventType type)
{
    backend::Event event{type};
    return event;
}

} // namespace

void Reset(const Machine& config)
{
    platform::ReleaseProcessObjects();
    platform::WatchCalls(true);
    platform::ArmFailures({});
    platform::ClearCallsAsked();
    claimedNames.clear();
    machine = config;
    stride = platform::pixels::BytesPerRow(machine.width, machine.bitsPerPixel);
    screen.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(machine.height), 0);
    desktop.assign(machine.composes ? screen.size() : 0, 0);
    windowSurface.assign(machine.composes ? screen.size() : 0, 0);
    windowArea = {};
    script.clear();
    now = 0;
    pointerX = pointerY = 0;
    keysDown.clear();
    windowCreated = windowShown = false;
    windowTitle.clear();
    cursor = {};
    sounds.clear();
    dialog = {};
    screenCopies.clear();
    checksScripted = checksRun = 0;
}

std::uint8_t* ScreenRow(int y) { return screen.data() + static_cast<std::ptrdiff_t>(y) * stride; }
int ScreenStride() { return stride; }
std::vector<std::uint8_t> ScreenBytes() { return screen; }
COLORREF ScreenPixel(int x, int y) { return platform::pixels::Read(ScreenRow(y), x, machine.bitsPerPixel); }

void FillScreen(COLORREF color)
{
    auto& filled = machine.composes ? desktop : screen;
    for (int y = 0; y < machine.height; ++y)
        for (int x = 0; x < machine.width; ++x)
            platform::pixels::Write(RowOf(filled, y), x, machine.bitsPerPixel, color);
    if (machine.composes)
        Compose({0, 0, machine.width, machine.height});
}

void KeyDown(unsigned virtualKey, char character, bool alt)
{
    backend::Event event = InputEvent(backend::EventType::KeyDown);
    event.virtualKey = virtualKey;
    event.character = character;
    event.alt = alt;
    Push(event);
}

void KeyUp(unsigned virtualKey, bool alt)
{
    backend::Event event = InputEvent(backend::EventType::KeyUp);
    event.virtualKey = virtualKey;
    event.alt = alt;
    Push(event);
}

void Type(char character)
{
    const unsigned char c = static_cast<unsigned char>(character);
    unsigned key = c;
    if (c >= 'a' && c <= 'z')
        key = c - 'a' + 'A';
    else if (c == '+')
        key = VK_OEM_PLUS;
    else if (c == '-')
        key = VK_OEM_MINUS;
    KeyDown(key, character);
    KeyUp(key);
}

void Press(int button)
{
    backend::Event event = InputEvent(backend::EventType::ButtonDown);
    event.button = button;
    Push(event);
}

void Release(int button)
{
    backend::Event event = InputEvent(backend::EventType::ButtonUp);
    event.button = button;
    Push(event);
}

void Wheel(int delta)
{
    backend::Event event = InputEvent(backend::EventType::Wheel);
    event.delta = delta;
    Push(event);
}

void MoveTo(int x, int y)
{
    backend::Event event = InputEvent(backend::EventType::Motion);
    event.x = x;
    event.y = y;
    Push(event);
}

void Advance(std::uint32_t ms) { Push(Pause{ms}); }
void Busy(std::uint32_t ms) { now += ms; }
void Expose(backend::Rect area) { Push(ExposeEvent(area)); }
void DisplayLost() { Push(backend::Event{backend::EventType::Close}); }
void Call(std::function<void()> check)
{
    ++checksScripted;
    Push(std::move(check));
}
int ChecksNotRun() { return checksScripted - checksRun; }

int TakeChecksNotRun()
{
    const int notRun = ChecksNotRun();
    checksScripted = checksRun = 0;
    return notRun;
}
void DialogMoveTo(int left, int top) { Push(DialogMove{left, top}); }
void DialogSetCustomColor(int index, COLORREF color) { Push(DialogCustom{index, color}); }
void DialogAccept(COLORREF color) { Push(DialogClose{true, color}); }
void DialogCancel() { Push(DialogClose{false, 0}); }
const DialogState& Dialog() { return dialog; }
int ScreenCopies() { return static_cast<int>(screenCopies.size()); }

Outcome Run(const std::function<int()>& entry)
{
    Outcome outcome;
    running = true;
    try {
        outcome.exitCode = entry();
        outcome.ended = true;
    } catch (const ProcessEnded& ended) {
        outcome.ended = true;
        outcome.exitCode = ended.exitCode;
    } catch (const ScriptEnded&) {
        outcome.ended = false;
    }
    running = false;
    platform::ReleaseProcessObjects();
    return outcome;
}

std::uint32_t Now() { return now; }
bool MainWindowShown() { return windowShown; }
bool MainWindowTimerRunning(UINT_PTR id) { return platform::TimerRunning(platform::MainWindow(), id); }
std::string MainWindowTitle() { return windowTitle; }
const CursorImage& Cursor() { return cursor; }
const std::vector<SoundEvent>& Sounds() { return sounds; }
bool NameClaimed(const std::string& name) { return claimedNames.count(name) != 0; }
int Live(platform::ObjectKind kind) { return platform::LiveObjects(kind); }

ObjectCounts LiveCounts()
{
    ObjectCounts counts{};
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
        counts[kind] = platform::LiveObjects(static_cast<platform::ObjectKind>(kind));
    return counts;
}
void FailCalls(std::vector<platform::FailureRule> rules) { platform::ArmFailures(std::move(rules)); }
void WhenCalled(const char* call, int occurrence, std::function<void()> action)
{
    platform::ArmCallAction(call, occurrence, std::move(action));
}

} // namespace headless

namespace backend {

using namespace headless;

bool Start() { return true; }
int ScreenWidth() { return machine.width; }
int ScreenHeight() { return machine.height; }
int ScreenBitsPerPixel() { return machine.bitsPerPixel; }
bool Screen555() { return machine.fiveFiveFive; }

System SystemInfo()
{
    return {machine.windowsMajor, machine.windowsMinor, machine.windowsMajor >= 10 ? 19045 : 7601, machine.dwmapi,
            machine.composes, machine.systemWin32, machine.wine};
}

std::vector<Rect> Monitors()
{
    if (machine.monitors.empty())
        return {{0, 0, machine.width, machine.height}};
    return machine.monitors;
}

bool ReadScreen(Rect area, std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    // A screen can refuse a read: it has just changed its size, or the display has gone.
    if (platform::Failing("ReadScreen"))
        return false;
    CopyOut(screen, area, pixels, rowStride);
    return true;
}

std::uint8_t* CopyScreen(std::ptrdiff_t rowStride, bool ofWindow)
{
    if (platform::Failing("CopyScreen"))
        return nullptr;
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rowStride) *
                                                               static_cast<std::size_t>(machine.height));
    CopyOut(ofWindow && machine.composes ? windowSurface : screen, {0, 0, machine.width, machine.height}, copy.get(),
            rowStride);
    screenCopies.push_back(std::move(copy));
    return screenCopies.back().get();
}

void ReleaseScreenCopy(std::uint8_t* copy)
{
    std::erase_if(screenCopies, [copy](const auto& each) { return each.get() == copy; });
}

bool ReadWindow(Rect area, std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    if (platform::Failing("ReadWindow"))
        return false;
    CopyOut(machine.composes ? windowSurface : screen, area, pixels, rowStride);
    return true;
}

void WriteWindow(Rect area, const std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    if (!machine.composes) {
        WriteScreen(area, pixels, rowStride);
        return;
    }
    CopyIn(windowSurface, area, pixels, rowStride);
    Compose(area);
}

void WriteScreen(Rect area, const std::uint8_t* pixels, std::ptrdiff_t rowStride)
{
    if (machine.composes) {
        CopyIn(desktop, area, pixels, rowStride);
        Compose(area);
        return;
    }
    const int bytesPerPixel = machine.bitsPerPixel / 8;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* from = pixels + (y - area.top) * rowStride;
        std::uint8_t* to = ScreenRow(y);
        auto copy = [&](int left, int right) {
            if (left < right)
                std::memcpy(to + left * bytesPerPixel, from + (left - area.left) * bytesPerPixel,
                            static_cast<std::size_t>((right - left) * bytesPerPixel));
        };
        // The open dialog lies above the window: what is drawn under it does not show.
        const bool underDialog = dialog.open && y >= dialog.area.top && y < dialog.area.bottom;
        const int hiddenLeft = underDialog ? std::clamp(dialog.area.left, area.left, area.right) : area.right;
        const int hiddenRight = underDialog ? std::clamp(dialog.area.right, hiddenLeft, area.right) : area.right;
        copy(area.left, hiddenLeft);
        copy(hiddenRight, area.right);
    }
}

bool CreateMainWindow(const char*, const char* title, Rect area)
{
    windowCreated = true;
    windowTitle = title;
    windowArea = area;
    // Where the machine composes, what the screen showed until now is the desktop.
    if (machine.composes)
        desktop = screen;
    return true;
}

void ShowMainWindow()
{
    windowShown = windowCreated;
    if (machine.composes)
        Compose(windowArea);
}

void DestroyMainWindow()
{
    windowCreated = windowShown = false;
    if (machine.composes)
        Compose(windowArea);
}
bool OtherWindowExists(const char*) { return machine.otherInstanceRunning; }

bool ClaimName(const char* name)
{
    if (machine.otherInstanceRunning || machine.otherInstanceStarting)
        return false;
    return claimedNames.insert(name).second;
}

void ReleaseName(const char* name) { claimedNames.erase(name); }

bool WaitEvent(Event& event, int timeoutMs)
{
    std::uint32_t waited = 0;
    while (!script.empty()) {
        Step& step = script.front();
        if (auto* pause = std::get_if<Pause>(&step)) {
            if (timeoutMs >= 0 && waited >= static_cast<std::uint32_t>(timeoutMs))
                return false;
            const std::uint32_t allowed = timeoutMs < 0 ? pause->remainingMs : static_cast<std::uint32_t>(timeoutMs) - waited;
            const std::uint32_t passed = std::min(allowed, pause->remainingMs);
            now += passed;
            waited += passed;
            pause->remainingMs -= passed;
            if (pause->remainingMs == 0)
                script.pop_front();
            continue;
        }
        // A check or a dialog action acts on what the program made of the input before it,
        // so a poll does not reach it: only a real wait, once the queue is handled, does.
        if (timeoutMs == 0 && !std::holds_alternative<Event>(step))
            return false;
        Step taken = std::move(step);
        script.pop_front();
        if (auto* input = std::get_if<Event>(&taken)) {
            event = *input;
            if (event.type == EventType::Motion) {
                pointerX = event.x;
                pointerY = event.y;
            }
            event.x = event.type == EventType::Motion ? event.x : pointerX;
            event.y = event.type == EventType::Motion ? event.y : pointerY;
            if (event.type == EventType::KeyDown)
                event.repeat = !keysDown.insert(event.virtualKey).second;
            if (event.type == EventType::KeyUp)
                keysDown.erase(event.virtualKey);
            if (event.type == EventType::Expose && machine.composes)
                LoseWindowSurface(event.area);
            return true;
        }
        if (auto* check = std::get_if<std::function<void()>>(&taken)) {
            ++checksRun;
            (*check)();
        }
        else if (auto* move = std::get_if<DialogMove>(&taken))
            Apply(*move);
        else if (auto* custom = std::get_if<DialogCustom>(&taken))
            dialog.customColors[custom->index] = custom->color;
        else if (auto* close = std::get_if<DialogClose>(&taken))
            Apply(*close);
        // The wait ends there: the step may have left the program something to do.
        return false;
    }
    // A wait that the last pause used up times out, so a timer due at that moment still fires.
    if (timeoutMs >= 0 && waited >= static_cast<std::uint32_t>(timeoutMs))
        return false;
    // Nothing more will ever happen: the program would wait for good.
    throw ScriptEnded{};
}

std::uint32_t NowMs() { return now; }

bool PointerPosition(int& x, int& y)
{
    x = pointerX;
    y = pointerY;
    return true;
}

int KeyboardRepeatSpeed() { return machine.keyboardSpeed; }

void InstallCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY)
{
    ++cursor.installs;
    cursor.shown = argb != nullptr;
    cursor.width = width;
    cursor.height = height;
    cursor.hotX = hotX;
    cursor.hotY = hotY;
    cursor.argb.assign(argb, argb ? argb + static_cast<std::ptrdiff_t>(width) * height : argb);
}

void PlaySound(const std::int16_t*, std::size_t, int, int, bool loop, const char* label)
{
    sounds.push_back({now, true, label, loop});
}

void StopSound() { sounds.push_back({now, false, {}, false}); }

bool ColorDialogSize(bool fullOpen, int& width, int& height)
{
    width = fullOpen ? dialogFullWidth : dialogShortWidth;
    height = dialogHeight;
    return true;
}

bool OpenColorDialog(const char* title, std::uint32_t initialColor, const std::uint32_t customColors[16],
                     bool fullOpen, const Rect* place)
{
    dialog.open = true;
    dialog.fullOpen = fullOpen;
    dialog.placed = place != nullptr;
    ++dialog.opened;
    dialog.title = title;
    dialog.initialColor = initialColor;
    std::copy(customColors, customColors + 16, dialog.customColors);
    int width = 0, height = 0;
    ColorDialogSize(fullOpen, width, height);
    width = std::min(width, machine.width), height = std::min(height, machine.height);
    const int left = place ? std::clamp(place->left, 0, machine.width - width) : (machine.width - width) / 2;
    const int top = place ? std::clamp(place->top, 0, machine.height - height) : (machine.height - height) / 2;
    dialog.area = {left, top, left + width, top + height};
    PaintDialog();
    return true;
}

void EndProcess(int exitCode) { throw ProcessEnded{exitCode}; }

} // namespace backend
