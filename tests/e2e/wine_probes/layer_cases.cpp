#include "layer_cases.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace layer_cases {
namespace {

constexpr UINT ownMessage = 0x8000 + 1; // a message of the application's own

std::string Error() { return std::to_string(GetLastError()); }

// A call's answer with the error it left; the error is cleared before, so none is stale.
std::string Answer(BOOL result)
{
    return result ? "TRUE" : "FALSE, error " + Error();
}

std::string Opened(HANDLE file)
{
    const std::string error = Error();
    return (file != INVALID_HANDLE_VALUE ? "a handle, error " : "no handle, error ") + error;
}

HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition)
{
    SetLastError(12345);
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Close(HANDLE file)
{
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void Put(const char* name, const char* text)
{
    HANDLE file = Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    Close(file);
}

// The file's text, or "none" where it cannot be read.
std::string Content(const char* name)
{
    HANDLE file = Open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return "none";
    std::array<char, 64> text{};
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() - 1), &read, nullptr);
    Close(file);
    return text.data();
}

void Remove(const Side& side, const char* name)
{
    side.setReadOnly(name, false);
    DeleteFileA(name);
}

LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A shown popup window of a class of its own; a class already registered is used again.
HWND ProbeWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ProbeProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LayerProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "LayerProbe", "Layer Probe", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOW);
    return window;
}

std::string MessageName(const MSG& message)
{
    switch (message.message) {
    case ownMessage: return "own message";
    case WM_QUIT: return "quit " + std::to_string(message.wParam);
    case WM_KEYDOWN: return "key down";
    case WM_KEYUP: return "key up";
    case WM_PAINT: return "paint";
    case WM_TIMER: return "timer";
    default: return "message " + std::to_string(message.message);
    }
}

std::string QuitBeforeInput(const Side& side)
{
    HWND window = ProbeWindow();
    std::string seen = side.pressKey(window, 'A') ? "" : "(no key waiting) ";
    InvalidateRect(window, nullptr, FALSE);
    SetTimer(window, 1, 10, nullptr);
    side.busy(50);
    PostMessageA(window, ownMessage, 0, 0);
    PostQuitMessage(7);
    MSG message{};
    for (int i = 0; i < 8; ++i) {
        const BOOL more = GetMessageA(&message, nullptr, 0, 0);
        seen += (i ? ", " : "") + MessageName(message);
        if (!more)
            break;
    }
    KillTimer(window, 1);
    DestroyWindow(window);
    return seen;
}

std::string CreatingDispositions(const Side&)
{
    std::string seen;
    for (const DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
        const char* name = disposition == CREATE_ALWAYS ? "CREATE_ALWAYS" : "OPEN_ALWAYS";
        Put("exists.dat", "old");
        HANDLE file = Open("exists.dat", GENERIC_WRITE, 0, disposition);
        seen += std::string(name) + " on a file: " + Opened(file) + "; ";
        Close(file);
        DeleteFileA("exists.dat");
        file = Open("exists.dat", GENERIC_WRITE, 0, disposition);
        seen += std::string(name) + " on none: " + Opened(file) + "; ";
        Close(file);
        DeleteFileA("exists.dat");
    }
    return seen;
}

// The full name of a file, as the system gives it for a handle on it.
std::string FullName(const char* name)
{
    HANDLE file = Open(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char path[MAX_PATH] = "";
    GetFinalPathNameByHandleA(file, path, MAX_PATH, 0);
    Close(file);
    return path;
}

// ReplaceFileA's refusals carry no documented code: what counts is that both files keep
// their names and their contents. The names are given in full, as the program gives them.
std::string Replaced(const char* replaced, const char* replacement)
{
    const BOOL done =
        ReplaceFileA(FullName(replaced).c_str(), FullName(replacement).c_str(), nullptr, 0, nullptr, nullptr);
    std::string seen = std::string(done ? "replaced" : "refused") + ", " + replaced + " holds " + Content(replaced);
    seen += std::string(", ") + replacement + " holds " + Content(replacement);
    return seen;
}

// A file with the read-only attribute, and another beside it.
void LayReadOnly(const Side& side)
{
    Put("readonly.dat", "kept");
    side.setReadOnly("readonly.dat", true);
    Put("new.dat", "new");
}

void RemoveReadOnly(const Side& side)
{
    Remove(side, "readonly.dat");
    DeleteFileA("new.dat");
}

std::string OpensReadOnlyForWriting(const Side& side)
{
    LayReadOnly(side);
    HANDLE file = Open("readonly.dat", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    std::string seen = Opened(file);
    Close(file);
    file = Open("readonly.dat", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    seen += "; emptied: " + Opened(file);
    Close(file);
    seen += ", holds " + Content("readonly.dat");
    RemoveReadOnly(side);
    return seen;
}

// A call on the read-only file: its answer, then what the file holds.
std::string OnReadOnly(const Side& side, BOOL (*call)())
{
    LayReadOnly(side);
    SetLastError(0);
    std::string seen = Answer(call());
    seen += ", holds " + Content("readonly.dat");
    RemoveReadOnly(side);
    return seen;
}

std::string DeletesReadOnly(const Side& side)
{
    return OnReadOnly(side, [] { return DeleteFileA("readonly.dat"); });
}

std::string MovesOverReadOnly(const Side& side)
{
    return OnReadOnly(side, [] { return MoveFileExA("new.dat", "readonly.dat", MOVEFILE_REPLACE_EXISTING); });
}

std::string ReplacesReadOnly(const Side& side)
{
    LayReadOnly(side);
    const std::string seen = Replaced("readonly.dat", "new.dat");
    RemoveReadOnly(side);
    return seen;
}

std::string ReplacesByRelativeNames(const Side&)
{
    Put("replaced.dat", "old");
    Put("replacement.dat", "new");
    const BOOL done = ReplaceFileA("replaced.dat", "replacement.dat", nullptr, 0, nullptr, nullptr);
    std::string seen = std::string(done ? "replaced" : "refused") + ", replaced.dat holds " + Content("replaced.dat");
    DeleteFileA("replaced.dat");
    DeleteFileA("replacement.dat");
    return seen;
}

std::string MovesOntoATakenName(const Side&)
{
    Put("from.dat", "from");
    Put("to.dat", "to");
    SetLastError(0);
    std::string seen = "without replacing: " + Answer(MoveFileExA("from.dat", "to.dat", 0));
    seen += ", holds " + Content("to.dat");
    SetLastError(0);
    seen += "; replacing: " + Answer(MoveFileExA("from.dat", "to.dat", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    seen += ", holds " + Content("to.dat") + ", from.dat holds " + Content("from.dat");
    DeleteFileA("to.dat");
    return seen;
}

// Another handle that reads the file and lets others read it and write it, but not delete it.
std::string FilesHeldOpen(const Side&)
{
    Put("held.dat", "held");
    Put("new.dat", "new");
    HANDLE held = Open("held.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    SetLastError(0);
    std::string seen = "deleted: " + Answer(DeleteFileA("held.dat"));
    SetLastError(0);
    seen += "; moved over: " + Answer(MoveFileExA("new.dat", "held.dat", MOVEFILE_REPLACE_EXISTING));
    seen += "; " + Replaced("held.dat", "new.dat");
    SetLastError(0);
    seen += "; moved away: " + Answer(MoveFileExA("held.dat", "moved.dat", 0));
    Close(held);
    DeleteFileA("held.dat");
    DeleteFileA("new.dat");
    DeleteFileA("moved.dat");
    return seen;
}

std::string SharingWithoutDataAccess(const Side&)
{
    Put("shared.dat", "shared");
    HANDLE attributesOnly = Open("shared.dat", 0, 0, OPEN_EXISTING);
    std::string seen = "beside a handle without data access, a reader gets ";
    HANDLE reader = Open("shared.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    seen += Opened(reader);
    seen += "; beside that reader, a writer gets ";
    HANDLE writer = Open("shared.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    seen += Opened(writer);
    Close(writer);
    Close(reader);
    Close(attributesOnly);
    HANDLE exclusive = Open("shared.dat", GENERIC_READ, 0, OPEN_EXISTING);
    seen += "; beside a reader sharing nothing, a handle without data access gets ";
    attributesOnly = Open("shared.dat", 0, 0, OPEN_EXISTING);
    seen += Opened(attributesOnly);
    Close(attributesOnly);
    Close(exclusive);
    DeleteFileA("shared.dat");
    return seen;
}

std::string ReplacesKeepingABackup(const Side&)
{
    Put("replaced.dat", "old");
    Put("replacement.dat", "new");
    Put("backup.dat", "older");
    SetLastError(0);
    std::string seen = Answer(ReplaceFileA("replaced.dat", "replacement.dat", "backup.dat", 0, nullptr, nullptr));
    seen += "; replaced.dat holds " + Content("replaced.dat") + ", backup.dat holds " + Content("backup.dat") +
            ", replacement.dat holds " + Content("replacement.dat");
    SetLastError(0);
    seen += "; a missing replaced file: " + Answer(ReplaceFileA("missing.dat", "backup.dat", nullptr, 0, nullptr, nullptr));
    DeleteFileA("replaced.dat");
    DeleteFileA("backup.dat");
    return seen;
}

std::string FlushWithoutWriteAccess(const Side&)
{
    Put("flushed.dat", "x");
    HANDLE reader = Open("flushed.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE writer = Open("flushed.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    SetLastError(0);
    std::string seen = "reader: " + Answer(FlushFileBuffers(reader));
    SetLastError(0);
    seen += "; writer: " + Answer(FlushFileBuffers(writer));
    Close(writer);
    Close(reader);
    DeleteFileA("flushed.dat");
    return seen;
}

// The name part of a path, whichever separator the system uses.
std::string NamePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

bool SameText(std::string a, std::string b)
{
    for (std::string* text : {&a, &b})
        for (char& c : *text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return a == b;
}

std::string TemporaryNames(const Side&)
{
    char first[MAX_PATH] = "";
    char second[MAX_PATH] = "";
    const UINT one = GetTempFileNameA(".", "zorbatik", 0, first);
    const UINT two = GetTempFileNameA(".", "zorbatik", 0, second);
    std::string seen = one && two ? "two numbers" : "no number, error " + Error();
    seen += std::strcmp(first, second) != 0 ? ", two names" : ", one name";
    for (const char* path : {first, second}) {
        const std::string name = NamePart(path);
        const bool shaped = name.size() > 7 && SameText(name.substr(0, 3), "zor") && SameText(name.substr(name.size() - 4), ".tmp");
        seen += shaped ? ", zor...tmp" : ", named " + name;
        seen += Content(path).empty() ? " made empty" : " holding " + Content(path);
        DeleteFileA(path);
    }
    return seen;
}

std::string FinalPaths(const Side&)
{
    Put("final.dat", "x");
    HANDLE file = Open("final.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    char path[MAX_PATH] = "";
    const DWORD length = GetFinalPathNameByHandleA(file, path, MAX_PATH, 0);
    std::string seen = SameText(NamePart(path), "final.dat") ? "ends in final.dat" : std::string("names ") + path;
    seen += length == std::strlen(path) ? ", its length" : ", another length";
    char small[4] = "";
    const DWORD needed = GetFinalPathNameByHandleA(file, small, sizeof small, 0);
    seen += needed == length + 1 ? "; a small buffer asks for the length and 1"
            : needed == length   ? "; a small buffer asks for the length"
                                 : "; a small buffer gets " + std::to_string(needed);
    Close(file);
    DeleteFileA("final.dat");
    return seen;
}

std::string NamedMutexes(const Side&)
{
    constexpr const char* name = "ZorbatikLayerProbe";
    SetLastError(12345);
    HANDLE first = CreateMutexA(nullptr, FALSE, name);
    std::string seen = std::string(first ? "a handle" : "none") + ", error " + Error();
    SetLastError(12345);
    HANDLE second = CreateMutexA(nullptr, FALSE, name);
    seen += std::string("; again: ") + (second && second != first ? "another handle" : "no other handle") + ", error " +
            Error();
    CloseHandle(second);
    CloseHandle(first);
    SetLastError(12345);
    HANDLE third = CreateMutexA(nullptr, FALSE, name);
    seen += "; once both are closed: error " + Error();
    CloseHandle(third);
    return seen;
}

std::string CuttingAFile(const Side&)
{
    Put("cut.dat", "abcdef");
    HANDLE file = Open("cut.dat", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    DWORD written = 0;
    WriteFile(file, "xy", 2, &written, nullptr);
    SetLastError(0);
    std::string seen = Answer(SetEndOfFile(file));
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(file, &information);
    seen += ", " + std::to_string(information.nFileSizeLow) + " bytes, " + std::to_string(information.nNumberOfLinks) +
            " name";
    Close(file);
    seen += ", holds " + Content("cut.dat");
    DeleteFileA("cut.dat");
    return seen;
}

std::string FindingFiles(const Side&)
{
    Put("zorA.tmp", "a");
    Put("ZORB.TMP", "b");
    Put("other.dat", "c");
    WIN32_FIND_DATAA found{};
    std::array<std::string, 4> names{};
    std::size_t count = 0;
    HANDLE search = FindFirstFileA("zor*.tmp", &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more && count < names.size();
         more = FindNextFileA(search, &found))
        names[count++] = found.cFileName;
    const std::string end = Error();
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    std::sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    std::string seen = std::to_string(count) + " names:";
    for (std::size_t i = 0; i < count; ++i)
        seen += " " + names[i];
    seen += ", then error " + end;
    SetLastError(0);
    const bool none = FindFirstFileA("nothing*.tmp", &found) == INVALID_HANDLE_VALUE;
    seen += std::string("; none: ") + (none ? "no search" : "a search") + ", error " + Error();
    for (const char* name : {"zorA.tmp", "ZORB.TMP", "other.dat"})
        DeleteFileA(name);
    return seen;
}

std::string AttributesAndFullNames(const Side& side)
{
    side.folder("probe_folder", true);
    SetLastError(0);
    std::string seen = GetFileAttributesA("missing.dat") == INVALID_FILE_ATTRIBUTES ? "missing: none" : "missing: some";
    seen += ", error " + Error();
    seen += (GetFileAttributesA("probe_folder") & FILE_ATTRIBUTE_DIRECTORY) ? "; a folder: a directory" : "; a folder: not";
    HANDLE folder = Open("probe_folder", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    seen += "; opened: " + Opened(folder);
    Close(folder);
    side.folder("probe_folder", false);
    char full[MAX_PATH] = "";
    char* part = nullptr;
    const DWORD length = GetFullPathNameA("settings.dat", MAX_PATH, full, &part);
    seen += "; full name " + std::string(length == std::strlen(full) ? "of its length" : "of another length");
    seen += NamePart(full) == "settings.dat" && part && std::string(part) == "settings.dat" ? ", ends in settings.dat"
                                                                                           : std::string(", is ") + full;
    char small[4] = "";
    seen += GetFullPathNameA("settings.dat", sizeof small, small, nullptr) == length + 1 ? "; a small buffer asks for it and 1"
                                                                                        : "; a small buffer gets another size";
    return seen;
}

std::string UnlockingGlobalMemory(const Side&)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalLock(block);
    SetLastError(12345);
    std::string seen = "locked once: " + Answer(GlobalUnlock(block));
    SetLastError(12345);
    seen += "; unlocked already: " + Answer(GlobalUnlock(block));
    GlobalFree(block);
    return seen;
}

std::string TimerNumberZero(const Side&)
{
    HWND window = ProbeWindow();
    const UINT_PTR timer = SetTimer(window, 0, 100, nullptr);
    KillTimer(window, timer);
    DestroyWindow(window);
    return timer ? "nonzero" : "0, error " + Error();
}

struct Surface {
    HDC dc;
    HBITMAP bitmap;
};

Surface DibSurface(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    Surface surface{CreateCompatibleDC(nullptr), CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
    SelectObject(surface.dc, surface.bitmap);
    return surface;
}

void Release(const Surface& surface)
{
    DeleteDC(surface.dc);
    DeleteObject(surface.bitmap);
}

std::string EmptyAlphaBlend(const Side&)
{
    const Surface source = DibSurface(4, 4);
    const Surface target = DibSurface(8, 8);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetLastError(0);
    std::string seen = "0 x 0: " + Answer(AlphaBlend(target.dc, 2, 2, 0, 0, source.dc, 0, 0, 4, 4, blend));
    SetLastError(0);
    seen += "; 0 x 4: " + Answer(AlphaBlend(target.dc, 2, 2, 0, 4, source.dc, 0, 0, 4, 4, blend));
    Release(target);
    Release(source);
    return seen;
}

std::string BitmapBitsSize(const Side&)
{
    HBITMAP monochrome = CreateBitmap(17, 3, 1, 1, nullptr);
    HBITMAP color = CreateBitmap(5, 3, 1, 32, nullptr);
    std::string seen = "17 x 3 monochrome: " + std::to_string(GetBitmapBits(monochrome, 0, nullptr));
    seen += "; 5 x 3 at 32 bits: " + std::to_string(GetBitmapBits(color, 0, nullptr));
    DeleteObject(color);
    DeleteObject(monochrome);
    return seen;
}

std::string DibBitmapWithoutContext(const Side&)
{
    // 8 x 2, 24 bits, bottom row first: black below, white then black above.
    std::array<BYTE, 2 * 24> pixels{};
    std::memset(pixels.data() + 24, 0xFF, 3);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP bitmap = CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, pixels.data(), &info, DIB_RGB_COLORS);
    std::array<BYTE, 64> bits{};
    const LONG count = GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    std::string seen = bitmap ? std::to_string(count) + " bytes:" : "no bitmap, error " + Error();
    for (LONG i = 0; bitmap && i < count && i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bits[static_cast<std::size_t>(i)]);
        seen += hex;
    }
    DeleteObject(bitmap);
    return seen;
}

std::string SelectsByFormat(const Side&)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* address = nullptr;
    const std::array<std::pair<const char*, HBITMAP>, 4> bitmaps{{
        {"8 bits", CreateBitmap(4, 4, 1, 8, nullptr)},
        {"monochrome", CreateBitmap(4, 4, 1, 1, nullptr)},
        {"the display's", CreateCompatibleBitmap(screen, 4, 4)},
        {"a DIB section", CreateDIBSection(screen, &info, DIB_RGB_COLORS, &address, nullptr, 0)},
    }};
    ReleaseDC(nullptr, screen);
    std::string seen;
    HGDIOBJ original = nullptr;
    for (const auto& [name, bitmap] : bitmaps) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        seen += std::string(seen.empty() ? "" : "; ") + name + (previous ? ": taken" : ": refused");
        if (previous && !original)
            original = previous;
    }
    if (original)
        SelectObject(memory, original);
    DeleteDC(memory);
    for (const auto& [name, bitmap] : bitmaps)
        DeleteObject(bitmap);
    return seen;
}

std::string FindsWithoutCase(const Side&)
{
    HWND window = ProbeWindow();
    std::string seen = FindWindowA("LAYERPROBE", nullptr) == window ? "by class: found" : "by class: not found";
    seen += FindWindowA(nullptr, "layer probe") == window ? "; by title: found" : "; by title: not found";
    DestroyWindow(window);
    return seen;
}

// On a screen of one monitor: the metrics, the monitor's area and flag, and which monitor a
// point off it gives; then a popup window's area.
std::string OneMonitor(const Side&)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::string seen = GetSystemMetrics(SM_XVIRTUALSCREEN) == 0 && GetSystemMetrics(SM_YVIRTUALSCREEN) == 0 &&
                               GetSystemMetrics(SM_CXVIRTUALSCREEN) == width &&
                               GetSystemMetrics(SM_CYVIRTUALSCREEN) == height
                           ? "virtual screen: the primary monitor's"
                           : "virtual screen: another";
    seen += "; monitors: " + std::to_string(GetSystemMetrics(SM_CMONITORS));
    HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const bool described = GetMonitorInfoA(primary, &info) && info.rcMonitor.left == 0 && info.rcMonitor.top == 0 &&
                           info.rcMonitor.right == width && info.rcMonitor.bottom == height &&
                           (info.dwFlags & MONITORINFOF_PRIMARY);
    seen += described ? "; at 0,0: the screen's size, primary" : "; at 0,0: another";
    auto which = [primary](DWORD flags) {
        const HMONITOR found = MonitorFromPoint({-5000, -5000}, flags);
        return std::string(found == primary ? "the primary" : found ? "another" : "none");
    };
    seen += "; far off: " + which(MONITOR_DEFAULTTONULL) + ", " + which(MONITOR_DEFAULTTOPRIMARY) + ", " +
            which(MONITOR_DEFAULTTONEAREST);
    HWND window = ProbeWindow();
    RECT area{};
    GetWindowRect(window, &area);
    seen += "; a popup: " + std::to_string(area.left) + "," + std::to_string(area.top) + " " +
            std::to_string(area.right) + "," + std::to_string(area.bottom);
    DestroyWindow(window);
    return seen;
}

} // namespace

const Case cases[] = {
    {"GetMessageA hands out posted messages, then the quit, before input, paint and timers", QuitBeforeInput,
     "own message, quit 7", nullptr},
    {"CreateFileA with a creating disposition tells an existing file by ERROR_ALREADY_EXISTS", CreatingDispositions,
     "CREATE_ALWAYS on a file: a handle, error 183; CREATE_ALWAYS on none: a handle, error 0; "
     "OPEN_ALWAYS on a file: a handle, error 183; OPEN_ALWAYS on none: a handle, error 0; ",
     nullptr},
    // Wine run by root opens, empties and moves over a file whose mode has no write bit.
    {"CreateFileA does not open a read-only file for writing", OpensReadOnlyForWriting,
     "no handle, error 5; emptied: no handle, error 5, holds kept",
     "a handle, error 0; emptied: a handle, error 183, holds "},
    {"DeleteFileA does not delete a read-only file", DeletesReadOnly, "FALSE, error 5, holds kept", nullptr},
    {"MoveFileExA does not replace a read-only file", MovesOverReadOnly, "FALSE, error 5, holds kept",
     "TRUE, holds new"},
    {"ReplaceFileA does not replace a read-only file", ReplacesReadOnly,
     "refused, readonly.dat holds kept, new.dat holds new", nullptr},
    {"ReplaceFileA takes names relative to the current folder", ReplacesByRelativeNames,
     "replaced, replaced.dat holds new", "refused, replaced.dat holds old"},
    {"MoveFileExA onto a taken name fails with ERROR_ALREADY_EXISTS unless asked to replace", MovesOntoATakenName,
     "without replacing: FALSE, error 183, holds to; replacing: TRUE, holds from, from.dat holds none", nullptr},
    {"A file held open without sharing deletion is not deleted, moved over, replaced or moved", FilesHeldOpen,
     "deleted: FALSE, error 32; moved over: FALSE, error 5; refused, held.dat holds held, new.dat holds new; "
     "moved away: FALSE, error 32",
     nullptr},
    {"A handle without data access takes no part in sharing", SharingWithoutDataAccess,
     "beside a handle without data access, a reader gets a handle, error 0; beside that reader, a writer gets no "
     "handle, error 32; beside a reader sharing nothing, a handle without data access gets a handle, error 0",
     nullptr},
    {"ReplaceFileA puts the replacement in place and the replaced file under a taken backup name",
     ReplacesKeepingABackup,
     "TRUE; replaced.dat holds new, backup.dat holds old, replacement.dat holds none; a missing replaced file: FALSE, "
     "error 2",
     nullptr},
    {"FlushFileBuffers needs write access", FlushWithoutWriteAccess, "reader: FALSE, error 5; writer: TRUE", nullptr},
    {"GetTempFileNameA makes a new empty file of a name of its own each time", TemporaryNames,
     "two numbers, two names, zor...tmp made empty, zor...tmp made empty", nullptr},
    {"GetFinalPathNameByHandleA names the file and asks for room when the buffer is small", FinalPaths,
     "ends in final.dat, its length; a small buffer asks for the length and 1",
     "ends in final.dat, its length; a small buffer asks for the length"},
    {"CreateMutexA of a name the process holds gives another handle with ERROR_ALREADY_EXISTS", NamedMutexes,
     "a handle, error 0; again: another handle, error 183; once both are closed: error 0", nullptr},
    {"SetEndOfFile cuts the file where it was written up to", CuttingAFile, "TRUE, 2 bytes, 1 name, holds xy", nullptr},
    {"FindFirstFileA matches without case and ends with ERROR_NO_MORE_FILES", FindingFiles,
     "2 names: ZORB.TMP zorA.tmp, then error 18; none: no search, error 2", nullptr},
    {"GetFileAttributesA and CreateFileA on what is no file, and GetFullPathNameA", AttributesAndFullNames,
     "missing: none, error 2; a folder: a directory; opened: no handle, error 5; full name of its length, ends in "
     "settings.dat; a small buffer asks for it and 1",
     nullptr},
    {"GlobalUnlock of a block that is not locked fails with ERROR_NOT_LOCKED", UnlockingGlobalMemory,
     "locked once: FALSE, error 0; unlocked already: FALSE, error 158", nullptr},
    {"SetTimer answers nonzero for a window's timer number 0", TimerNumberZero, "nonzero", nullptr},
    {"AlphaBlend onto an empty destination blends nothing and succeeds", EmptyAlphaBlend, "0 x 0: TRUE; 0 x 4: TRUE",
     nullptr},
    {"GetBitmapBits without a buffer gives the size of the bits", BitmapBitsSize,
     "17 x 3 monochrome: 12; 5 x 3 at 32 bits: 60", nullptr},
    {"CreateDIBitmap without a device context makes a monochrome bitmap", DibBitmapWithoutContext,
     "4 bytes: 80 00 00 00", nullptr},
    {"SelectObject takes only a bitmap that the device can draw on", SelectsByFormat,
     "8 bits: refused; monochrome: taken; the display's: taken; a DIB section: taken", nullptr},
    {"FindWindowA compares class names and titles without case", FindsWithoutCase, "by class: found; by title: found",
     nullptr},
    {"One monitor is the virtual screen, at 0,0, which a point off it gives as asked", OneMonitor,
     "virtual screen: the primary monitor's; monitors: 1; at 0,0: the screen's size, primary; far off: none, the "
     "primary, the primary; a popup: 0,0 64,48",
     nullptr},
};

const std::size_t caseCount = std::size(cases);

} // namespace layer_cases
