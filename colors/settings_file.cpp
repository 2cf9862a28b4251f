#include "colors/settings_file.h"
#include "app/app_state.h"

#include <algorithm>
#include <array>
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

COLORREF ReadColor(const BYTE* bytes) { return RGB(bytes[0], bytes[1], bytes[2]); }

void WriteColor(BYTE* bytes, COLORREF color)
{
    bytes[0] = GetRValue(color);
    bytes[1] = GetGValue(color);
    bytes[2] = GetBValue(color);
}

// Writes the whole buffer; false on any failure or a short write.
bool WriteAll(HANDLE file, const void* bytes, DWORD count)
{
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// The count byte, then the payload in one piece, flushed; the handle is closed either way.
bool WriteSettings(HANDLE file, const std::vector<BYTE>& bytes)
{
    const bool written = WriteAll(file, bytes.data(), 1) &&
                         WriteAll(file, bytes.data() + 1, static_cast<DWORD>(bytes.size() - 1)) &&
                         FlushFileBuffers(file);
    return CloseHandle(file) && written;
}

// The whole file for the state, in 3N + 54 bytes. The ring is released once encoded: it is
// not used again, since the process ends right after the save.
std::vector<BYTE> EncodeSettings()
{
    const BYTE count = static_cast<BYTE>(appState.slotCount);
    std::vector<BYTE> bytes(1 + PayloadBytes(count));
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

// The save as the settings file itself takes it: emptied, written and flushed in place.
int SaveInPlace(const std::vector<BYTE>& bytes)
{
    HANDLE file = CreateFileA(settingsFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    return WriteSettings(file, bytes) ? 1 : 0;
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

// The folder of a path, with its separator; the current folder for a bare name.
std::string FolderOf(const std::string& path)
{
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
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
    // A file that is there but does not load is the user's still: the save keeps it.
    const auto unread = [] {
        appState.settingsUnread = 1;
        return LoadFailed;
    };
    HANDLE file = CreateFileA(settingsFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            ApplyDefaultSettings();
            return DefaultsApplied;
        }
        return unread();
    }
    BYTE count = 0;
    DWORD read = 0;
    if (!ReadFile(file, &count, 1, &read, nullptr) || read != 1) {
        CloseHandle(file);
        return unread();
    }
    const DWORD payloadBytes = PayloadBytes(count);
    std::vector<BYTE> payload(payloadBytes);
    if (!ReadFile(file, payload.data(), payloadBytes, &read, nullptr) || read != payloadBytes) {
        CloseHandle(file);
        return unread();
    }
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
    CloseHandle(file);
    return Loaded;
}

// The new file is written beside the settings file under a name of its own and then put in
// its place, so a failed write never costs the old file.
int SaveSettings()
{
    const std::vector<BYTE> bytes = EncodeSettings();
    // Opened for writing as the save in place opens it, but not emptied: whatever refuses that
    // save (a read-only file, one this user may not write, one another program holds) refuses
    // this one, and the file stays as it was.
    HANDLE old = CreateFileA(settingsFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND)
        return 0;
    const bool oldFile = old != INVALID_HANDLE_VALUE;
    std::string target = settingsFileName;
    if (oldFile) {
        // A link stays a link: its target is what gets replaced.
        if (std::string final = FinalPath(old); !final.empty())
            target = final;
        CloseHandle(old);
    }
    const bool keepOld = oldFile && appState.settingsUnread == 1;

    char temporary[MAX_PATH];
    if (GetTempFileNameA(FolderOf(target).c_str(), settingsTempPrefix, 0, temporary) == 0) {
        // Where no file can be made beside it, the settings file is written in place, unless it
        // is to be kept.
        return keepOld ? 0 : SaveInPlace(bytes);
    }
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !WriteSettings(file, bytes)) {
        DeleteFileA(temporary);
        return 0;
    }
    // Replacing keeps the old file's permissions, and keeps the old file itself when asked.
    const std::string backup = target + settingsBackupSuffix;
    const BOOL placed = oldFile ? ReplaceFileA(target.c_str(), temporary, keepOld ? backup.c_str() : nullptr, 0,
                                               nullptr, nullptr)
                                : MoveFileExA(temporary, settingsFileName, MOVEFILE_WRITE_THROUGH);
    if (placed)
        return 1;
    const DWORD error = GetLastError();
    DeleteFileA(temporary);
    // A name that turned up since, such as a link that leads nowhere yet, is written through.
    return !oldFile && error == ERROR_ALREADY_EXISTS ? SaveInPlace(bytes) : 0;
}
