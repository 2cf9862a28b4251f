#include "colors/settings_file.h"
#include "app/app_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::array<COLORREF, 11> defaultSlots{
    0x00000000, 0x000000FF, 0x00008000, 0x00800000, 0x00002850, 0x0000FFFF,
    0x00800080, 0x000080FF, 0x00FFFFFF, 0x00808080, 0x00FFFF00,
};
constexpr std::int32_t defaultNozzleSize = 19;
constexpr std::size_t headerFields = 5; // current slot, mirror, muted, nozzle, custom filled

constexpr DWORD PayloadBytes(unsigned slotCount) { return 3 * slotCount + 53; }
constexpr DWORD FileBytes(unsigned slotCount) { return 1 + PayloadBytes(slotCount); }

COLORREF ReadColor(const BYTE* bytes) { return RGB(bytes[0], bytes[1], bytes[2]); }

void WriteColor(BYTE* bytes, COLORREF color)
{
    bytes[0] = GetRValue(color);
    bytes[1] = GetGValue(color);
    bytes[2] = GetBValue(color);
}

// --- What the terminal is told ------------------------------------------------------------

// The system's errors that a settings file meets, in words; the same on every system.
std::string ErrorText(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "it is not there";
    case ERROR_PATH_NOT_FOUND: return "its folder is not there";
    case ERROR_ACCESS_DENIED: return "access is denied, or it is not a plain file";
    case ERROR_SHARING_VIOLATION: return "another program holds it";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_CANT_RESOLVE_FILENAME: return "its links lead round in a circle";
    default: return "error " + std::to_string(error);
    }
}

// Where the settings file lies, in full, for the terminal.
std::string SettingsPath()
{
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetFullPathNameA(settingsFileName, static_cast<DWORD>(path.size()), path.data(), nullptr);
    return length > 0 && length < path.size() ? std::string(path.data(), length) : std::string(settingsFileName);
}

// The one line a failed save leaves on the terminal; the result of the save.
int NotSaved(const std::string& why)
{
    std::fprintf(stderr, "zorbatik: the settings were not saved to %s: %s\n", SettingsPath().c_str(), why.c_str());
    return 0;
}

// --- Loading ------------------------------------------------------------------------------

// A file that is there but does not load: the first start's settings are used, so that the
// program sprays, and the file is the user's still: it is not written at exit unless "s" asks,
// and then kept aside. The terminal is told once.
SettingsLoadResult Unread(const std::string& why)
{
    ApplyDefaultSettings();
    appState.settingsUnread = 1;
    std::fprintf(stderr,
                 "zorbatik: %s could not be read (%s); starting with the first start's settings. The file is left "
                 "as it is; after \"s\" it is kept as %s%s\n",
                 SettingsPath().c_str(), why.c_str(), settingsFileName, settingsBackupSuffix);
    return LoadFailed;
}

void TakeSettings(BYTE count, const std::vector<BYTE>& payload)
{
    appState.slotCount = count;
    appState.currentSlot = payload[0];
    appState.mirrorCursor = payload[1];
    appState.muted = payload[2];
    appState.nozzleSize = payload[3];
    appState.customSlotFilled = payload[4];
    appState.slots = new COLORREF[count];
    for (unsigned i = 0; i < count; ++i)
        appState.slots[i] = ReadColor(&payload[headerFields + 3 * i]);
    for (unsigned j = 0; j < 16; ++j)
        appState.customColors[j] = ReadColor(&payload[headerFields + 3 * count + 3 * j]);
}

// --- Saving -------------------------------------------------------------------------------

// Writes the whole buffer; false on any failure or a short write.
bool WriteAll(HANDLE file, const void* bytes, DWORD count)
{
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// The count byte, then the payload in one piece, the end set after it (a file written over
// a longer one would keep its tail otherwise), flushed; the handle is closed either way. The
// system's error of the first step that failed is left for the caller.
bool WriteSettings(HANDLE file, const std::vector<BYTE>& bytes)
{
    const bool written = WriteAll(file, bytes.data(), 1) &&
                         WriteAll(file, bytes.data() + 1, static_cast<DWORD>(bytes.size() - 1)) && SetEndOfFile(file) &&
                         FlushFileBuffers(file);
    const DWORD error = GetLastError();
    const bool closed = CloseHandle(file);
    SetLastError(error);
    return closed && written;
}

// The whole file for the state, in 3N + 54 bytes. The ring is released once encoded: it is
// not used again, since the process ends right after the save.
std::vector<BYTE> EncodeSettings()
{
    const BYTE count = static_cast<BYTE>(appState.slotCount);
    std::vector<BYTE> bytes(FileBytes(count));
    bytes[0] = count;
    BYTE* payload = bytes.data() + 1;
    payload[0] = static_cast<BYTE>(appState.currentSlot);
    payload[1] = static_cast<BYTE>(appState.mirrorCursor);
    payload[2] = static_cast<BYTE>(appState.muted);
    payload[3] = static_cast<BYTE>(appState.nozzleSize);
    payload[4] = static_cast<BYTE>(appState.customSlotFilled);
    for (unsigned i = 0; i < count; ++i)
        WriteColor(&payload[headerFields + 3 * i], appState.slots[i]);
    delete[] appState.slots;
    appState.slots = nullptr;
    for (unsigned j = 0; j < 16; ++j)
        WriteColor(&payload[headerFields + 3 * count + 3 * j], appState.customColors[j]);
    return bytes;
}

// The save as the settings file itself takes it, where no new file can take its place: the
// new bytes over the old ones, then the end. The file is never emptied first, so a crash at
// any moment leaves the old file, the new one, or the new one with old bytes past its end,
// which loads as the new one (the count byte is the same, since the ring never changes size).
int SaveInPlace(const std::vector<BYTE>& bytes)
{
    // An existing file is opened as it stands; only a name that leads nowhere yet is made.
    // (A system may refuse to open with creation a file of another user in a sticky folder.)
    HANDLE file = CreateFileA(settingsFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = CreateFileA(settingsFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NotSaved(ErrorText(GetLastError()));
    return WriteSettings(file, bytes) ? 1 : NotSaved("writing it failed: " + ErrorText(GetLastError()));
}

// Where an open file lies, links followed; empty where the system cannot tell. A longer path
// is asked for again with room for it and its terminator, which not every Win32 counts in.
std::string FinalPath(HANDLE file)
{
    std::string path(MAX_PATH, '\0');
    DWORD length = GetFinalPathNameByHandleA(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleA(file, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return path;
}

// The folder of a path, with its separator.
std::string FolderOf(const std::string& path)
{
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string("./") : path.substr(0, separator + 1);
}

// The settings file as a save finds it.
struct Target {
    bool exists = false;
    std::string path = settingsFileName; // the file itself, where the system tells a link's target
    bool linkedElsewhere = false;        // it has other names, which must stay the same file
    bool keepOld = false;                // it did not load: it is kept aside, never written over
    std::string backup;
};

// Whether the system says that nothing has the name.
bool Absent(const std::string& name)
{
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opened for writing as the save in place opens it, but not emptied: whatever refuses that
// save (a read-only file, one this user may not write, one another program holds, a name that
// is no plain file) refuses every save, and the file stays as it was.
bool FindTarget(Target& target, DWORD& error)
{
    HANDLE old = CreateFileA(settingsFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND;
    }
    target.exists = true;
    if (std::string final = FinalPath(old); !final.empty())
        target.path = final;
    BY_HANDLE_FILE_INFORMATION information{};
    target.linkedElsewhere = GetFileInformationByHandle(old, &information) && information.nNumberOfLinks > 1;
    CloseHandle(old);
    target.keepOld = appState.settingsUnread == 1;
    target.backup = target.path + settingsBackupSuffix;
    return true;
}

// Whether a leftover of an earlier save: the system's temporary name with our prefix, holding
// what only a save leaves (nothing yet, the count alone, or a whole file), and nothing else.
bool IsLeftover(const std::string& path, const WIN32_FIND_DATAA& found)
{
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) || found.nFileSizeHigh != 0)
        return false;
    if (found.nFileSizeLow <= 1)
        return true;
    if (found.nFileSizeLow > FileBytes(255))
        return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BYTE count = 0;
    DWORD read = 0;
    const bool whole = ReadFile(file, &count, 1, &read, nullptr) && read == 1 && found.nFileSizeLow == FileBytes(count);
    CloseHandle(file);
    return whole;
}

// Removes what a save that was cut short (a crash, a kill) left in the folder, so that no
// temporary file outlives the next save.
void RemoveLeftovers(const std::string& folder)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + settingsTempPrefix + "*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string path = folder + found.cFileName;
        if (IsLeftover(path, found))
            DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The new file, written whole and flushed under its temporary name.
bool WriteNewFile(const char* temporary, const std::vector<BYTE>& bytes)
{
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && WriteSettings(file, bytes);
}

// ReplaceFileA could not move the new file into place, and the old one may be gone already:
// the new file is the settings now, and moves into place itself. The old file goes to its
// backup name first where it is to be kept and still there.
int MoveIntoPlace(const char* temporary, const Target& target)
{
    if (target.keepOld && !MoveFileExA(target.path.c_str(), target.backup.c_str(), 0) &&
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return NotSaved("the file that could not be read stays, and the new settings are in " + std::string(temporary));
    if (MoveFileExA(temporary, target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    return NotSaved("the new settings are in " + std::string(temporary) + " (" + ErrorText(GetLastError()) + ")");
}

// The new file is written beside the settings file under a name of its own and then put in
// its place, so that the settings file holds the old settings or the new ones, whole, at every
// moment.
int SaveBeside(const Target& target, const std::vector<BYTE>& bytes)
{
    const std::string folder = FolderOf(target.path);
    char temporary[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), settingsTempPrefix, 0, temporary) == 0) {
        // Where no file can be made beside it, the settings file is written in place, unless
        // it is to be kept.
        if (target.keepOld)
            return NotSaved("no new file can be made beside the file that could not be read, which is kept");
        return SaveInPlace(bytes);
    }
    if (!WriteNewFile(temporary, bytes)) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary);
        return NotSaved("writing the new file failed: " + ErrorText(error));
    }
    if (!target.exists) {
        if (MoveFileExA(temporary, settingsFileName, MOVEFILE_WRITE_THROUGH))
            return 1;
        const DWORD error = GetLastError();
        DeleteFileA(temporary);
        // A name that turned up since, such as a link that leads nowhere yet, is written through.
        return error == ERROR_ALREADY_EXISTS ? SaveInPlace(bytes) : NotSaved(ErrorText(error));
    }
    // Replacing keeps the old file's permissions, and keeps the old file itself when asked.
    if (ReplaceFileA(target.path.c_str(), temporary, target.keepOld ? target.backup.c_str() : nullptr, 0, nullptr,
                     nullptr))
        return 1;
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        return MoveIntoPlace(temporary, target);
    // Refused with both files in their places (a mount on the name, a sticky folder, a holder
    // that shares writing but not deletion): the file is written in place, unless it is kept.
    DeleteFileA(temporary);
    if (target.keepOld)
        return NotSaved("the file that could not be read cannot be put aside (" + ErrorText(error) + "), and is kept");
    return SaveInPlace(bytes);
}

} // namespace

void ApplyDefaultSettings()
{
    appState.slotCount = static_cast<std::int32_t>(defaultSlots.size());
    appState.slots = new COLORREF[defaultSlots.size()];
    std::copy(defaultSlots.begin(), defaultSlots.end(), appState.slots);
    appState.mirrorCursor = 1;
    appState.muted = 0;
    appState.nozzleSize = defaultNozzleSize;
    appState.customSlotFilled = 0;
    std::fill(std::begin(appState.customColors), std::end(appState.customColors), 0);
}

SettingsLoadResult LoadSettings()
{
    HANDLE file = CreateFileA(settingsFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            ApplyDefaultSettings();
            return DefaultsApplied;
        }
        return Unread(ErrorText(error));
    }
    BYTE count = 0;
    DWORD read = 0;
    if (!ReadFile(file, &count, 1, &read, nullptr) || read != 1) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return Unread(read == 0 && error == ERROR_SUCCESS ? "it is empty" : "reading it failed: " + ErrorText(error));
    }
    std::vector<BYTE> payload(PayloadBytes(count));
    SetLastError(ERROR_SUCCESS);
    const BOOL payloadRead = ReadFile(file, payload.data(), static_cast<DWORD>(payload.size()), &read, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!payloadRead)
        return Unread("reading it failed: " + ErrorText(error));
    if (read != payload.size())
        return Unread("it is " + std::to_string(1 + read) + " bytes long, and " + std::to_string(count) + " slots need " +
                      std::to_string(FileBytes(count)));
    TakeSettings(count, payload);
    return Loaded;
}

int SaveSettings()
{
    const std::vector<BYTE> bytes = EncodeSettings();
    Target target;
    DWORD error = ERROR_SUCCESS;
    const bool found = FindTarget(target, error);
    // What a save cut short left beside the file goes first, whatever this one comes to.
    RemoveLeftovers(FolderOf(target.path));
    if (!found)
        return NotSaved(ErrorText(error));
    // An existing backup is never written over: it may hold the only copy of settings that
    // loaded once, or an earlier file that could not be read.
    if (target.keepOld && !Absent(target.backup))
        return NotSaved("the file that could not be read is kept, since " + target.backup + " is there already");
    // Other names of the same file stay the same file: it is written in place.
    if (target.linkedElsewhere && !target.keepOld)
        return SaveInPlace(bytes);
    return SaveBeside(target, bytes);
}
