// "settings.dat": the slot ring, the current slot, the nozzle, the flags and the dialog's
// custom colors, in 3N + 54 bytes.
#pragma once

enum SettingsLoadResult { LoadFailed = 1, Loaded = 2, DefaultsApplied = 3 };

constexpr const char* settingsFileName = "settings.dat";
// A save writes a new file of a unique name beside the settings file first, named by the
// system from this prefix, and then puts it in the settings file's place.
constexpr const char* settingsTempPrefix = "zor";
// A settings file that did not load is kept under its name with this added, not written over.
constexpr const char* settingsBackupSuffix = ".bak";

SettingsLoadResult LoadSettings();
void ApplyDefaultSettings();
int SaveSettings();
