// SPDX-License-Identifier: GPL-3.0-or-later
// The settings kept between runs: a plain-text file of `key = value` lines under the user's
// configuration folder. No GUI and no AppState here: the text is made from and read into a
// `Settings` of plain values, which the app side takes from and gives to its state. Not a
// GLib key file: ours has no group line, repeats a key per recent file and per card, and
// quotes strings with \" and \xhh escapes (any bytes), all of which a key file refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrano {

inline constexpr const char* kSettingsFolderName = "veltrano";
inline constexpr const char* kSettingsFileName = "impostazioni.conf";
// The first line's key; its value is the format's version.
inline constexpr const char* kSettingsMarkKey = "veltrano-impostazioni";
inline constexpr int kSettingsVersion = 1;
// No settings file of ours comes near this; a longer one is not read.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1u << 20;

// The main window's client area on the desktop, as the window system reports it.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A sound card's clocks as one calibration found them, kept per pair of devices (their
// names; empty is the system default). The output's own figure is missing (uncertainty
// below 0) when too few readings were taken.
struct CardClockRecord {
    std::string outputDevice;
    std::string inputDevice;
    double ratioPpm = 0.0;  // input against output
    double ratioUncertainty = 0.0;
    double outputPpm = 0.0;  // output against the system clock
    double outputUncertainty = -1.0;
    double seconds = 0.0;
    std::string date;  // UTC, "2026-12-14 04:50"

    bool outputMeasured() const { return outputUncertainty >= 0.0; }
};

// Every kept value. The defaults are the app's (a fresh state's values), given to the
// reader as a base, so nothing here repeats them.
struct Settings {
    std::string formula;
    std::int32_t sampleRate = 0;   // "Clock / SR (Hz)"
    std::int32_t visualSpeed = 0;  // "Vel. Visiva"
    std::int32_t scopeZoom = 0;    // "Zoom Asse"
    float volume = 0.0f;           // "Vol. Puntina"
    bool fades = false;            // "Dissolvenza anti-click"
    float gainFundamental = 0.0f;
    float gainOctave = 0.0f;
    float gainFifth = 0.0f;
    float gainPhi = 0.0f;
    float binauralDeltaHz = 0.0f;
    std::int32_t radarCycles = 0;  // "Cicli Radar"
    bool showRadarTable = false;
    float exportSeconds = 0.0f;    // "Durata (s)"
    bool exportLoop = false;       // "Ciclo esatto"
    std::string referenceFormula;  // "La4 (Hz)"
    float listenSeconds = 0.0f;    // "Finestra (s)"
    std::int32_t calibrationSeconds = 0;  // "Durata calibrazione (s)"
    bool clockCorrection = false;         // "Correggi clock"
    std::vector<CardClockRecord> cardClocks;
    std::int32_t scopeView = 0;    // "Oscilloscopio" 0, "Strobo" 1, "Spettro" 2, "Scala" 3
    bool spectrumZoom = false;     // "Zoom ±50 cent"
    std::string outputDevice;      // empty: the system's default
    std::string inputDevice;
    std::optional<WindowPlacement> window;
    std::string ontoFolder;   // where the .onto choosers open
    std::string audioFolder;  // where the audio choosers open
    std::string sequenceFolder;  // where the sequence chooser opens
    std::string scale;           // the "Scala" view's scale: a .scl file or a built-in's name
    std::string keyboardMap;     // its .kbm file
    std::string scaleFolder;     // where the scale chooser opens
    std::vector<std::string> recentFiles;  // newest first
};

// The file's whole text: the mark line, then one `key = value` line per value. Numbers go
// through std::to_chars (floats in their shortest exact form), strings are quoted with
// escapes, so any bytes come back as they were.
//
// With `previous` (a text parseSettings read without damage, such as the file as it was
// read or last written) its other lines stay where they were: the mark line with a newer
// version's number, comments, blank lines and keys this version does not know. A known key
// takes the settings' value at its first line and its repeats go; the recent files and card
// clocks fill their first line's place; what the text lacks follows at the end.
std::string formatSettings(const Settings& settings, std::string_view previous = {});

struct SettingsRead {
    Settings settings;
    bool damaged = false;  // not ours or not readable as ours: `settings` are the defaults
    std::string reason;    // why, in Italian, when damaged
};

// Reads a file's text over `defaults`: a key missing keeps its default, an unknown key is
// skipped (a newer version may add some; formatSettings keeps its line), repeated recent files are kept in order up to
// `maxRecentFiles`. A missing or foreign first line, a line without "=", a bad escape or a
// known key whose value does not read gives the defaults, damaged. Values are not held to
// any bounds here: the app knows its panel's.
SettingsRead parseSettings(std::string_view text, const Settings& defaults, std::size_t maxRecentFiles);

// $XDG_CONFIG_HOME/veltrano/impostazioni.conf, or $HOME/.config/... when XDG_CONFIG_HOME is
// unset, empty or not absolute; empty when neither gives an absolute folder. The
// environment's values are parameters, so tests give their own.
std::string settingsPath(const char* xdgConfigHome, const char* home);

enum class SettingsFileState { Missing, Read, Damaged };

struct SettingsFileRead {
    SettingsFileState state = SettingsFileState::Missing;
    SettingsRead read;  // the defaults unless Read
    std::string text;   // the file's text when Read: what a rewrite keeps
};

// Reads the file at `path`: Missing when it does not exist (the defaults, nothing to say),
// Damaged when it exists but cannot be read or is not ours.
SettingsFileRead readSettingsFile(const std::string& path, const Settings& defaults, std::size_t maxRecentFiles);

// Writes the text atomically, making the folder first; false on failure.
bool writeSettingsFile(const std::string& path, const std::string& text);

// Where a damaged settings file's bytes are kept before anything rewrites it.
std::string settingsBackupPath(const std::string& path);

// Copies the file at `path` to settingsBackupPath(path), replacing an older copy; false when
// it cannot (the file cannot be read, or is not a plain file).
bool backUpSettingsFile(const std::string& path);

}  // namespace veltrano
