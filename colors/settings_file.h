// "settings.dat": the slot ring, the current slot, the nozzle, the flags and the dialog's
// custom colors, in 3N + 54 bytes.
#pragma once

enum SettingsLoadResult { LoadFailed = 1, Loaded = 2, DefaultsApplied = 3 };

constexpr const char* settingsFileName = "settings.dat";
// The new content is written here first and only then moved over the settings file.
constexpr const char* settingsTempFileName = "settings.dat.new";

SettingsLoadResult LoadSettings();
void ApplyDefaultSettings();
int SaveSettings();
