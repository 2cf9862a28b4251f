#include "colors/settings_file.h"
#include "app/app_state.h"

#include <algorithm>
#include <array>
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

// The temporary file is abandoned on every failed step, so the old settings stay as they were.
int AbandonSave(HANDLE file)
{
    if (file)
        CloseHandle(file);
    DeleteFileA(settingsTempFileName);
    return 0;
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
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            ApplyDefaultSettings();
            return DefaultsApplied;
        }
        return LoadFailed;
    }
    BYTE count = 0;
    DWORD read = 0;
    if (!ReadFile(file, &count, 1, &read, nullptr) || read != 1) {
        CloseHandle(file);
        return LoadFailed;
    }
    const DWORD payloadBytes = PayloadBytes(count);
    std::vector<BYTE> payload(payloadBytes);
    if (!ReadFile(file, payload.data(), payloadBytes, &read, nullptr) || read != payloadBytes) {
        CloseHandle(file);
        return LoadFailed;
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

int SaveSettings()
{
    HANDLE file = CreateFileA(settingsTempFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return AbandonSave(nullptr);
    const BYTE count = static_cast<BYTE>(appState.slotCount);
    if (!WriteAll(file, &count, 1))
        return AbandonSave(file);

    std::vector<BYTE> payload(PayloadBytes(count));
    payload[0] = static_cast<BYTE>(appState.currentSlot);
    payload[1] = static_cast<BYTE>(appState.mirrorCursor);
    payload[2] = static_cast<BYTE>(appState.muted);
    payload[3] = static_cast<BYTE>(appState.nozzleSize);
    payload[4] = static_cast<BYTE>(appState.customSlotFilled);
    for (unsigned i = 0; i < count; ++i)
        WriteColor(&payload[headerFields + 3 * i], appState.slots[i]);
    // The ring is not used again: the process ends right after the save.
    delete[] appState.slots;
    appState.slots = nullptr;
    for (unsigned j = 0; j < 16; ++j)
        WriteColor(&payload[headerFields + 3 * count + 3 * j], appState.customColors[j]);

    if (!WriteAll(file, payload.data(), static_cast<DWORD>(payload.size())) || !FlushFileBuffers(file))
        return AbandonSave(file);
    if (!CloseHandle(file))
        return AbandonSave(nullptr);
    if (!MoveFileExA(settingsTempFileName, settingsFileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return AbandonSave(nullptr);
    return 1;
}
