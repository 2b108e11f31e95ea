// SPDX-License-Identifier: GPL-3.0-or-later
// The settings kept between runs as the tool uses them: taken from and given to AppState,
// "Ripristina predefiniti", and the keeper the window calls once per frame to keep the file
// in step. No GUI: tests give the keeper their own path and times.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/app_state.h"
#include "persist/settings.h"

namespace veltrano {

inline constexpr const char* kDefaultsRestoredStatus =
    "Valori predefiniti ripristinati (file recenti e cartelle restano).";
inline constexpr const char* kDefaultsUndoneStatus = "Ripristino annullato: tornano i valori di prima.";

// A change is written this long after it is first seen, so a dragged slider is not written
// at every frame; well within a second.
inline constexpr std::chrono::milliseconds kSettingsWriteDelay{300};

// A kept value's place in the record.
using SettingsMember =
    std::variant<std::int32_t Settings::*, float Settings::*, bool Settings::*, std::string Settings::*,
                 std::vector<std::string> Settings::*, std::vector<CardClockRecord> Settings::*>;

// A kept value's place in the state; the formula lives in the panel's bounded buffer.
using StatePlace = std::variant<std::int32_t*, float*, bool*, std::string*, std::vector<std::string>*,
                                std::vector<CardClockRecord>*, ScopeView*, decltype(AppState::formulaBuffer)*>;

// Numbers are held within [low, high]; a text or a list is cut to `high` characters or items.
struct SettingBounds {
    double low = 0.0;
    double high = 0.0;
};

// Whether "Ripristina predefiniti" gives the value its factory value or leaves it as it is.
enum class OnDefaults { Reset, Stay };

// One kept value: where it lives in the record and in the state (the sound's part is reached
// under its lock), the panel's bounds, and what "Ripristina predefiniti" does with it.
struct KeptSetting {
    SettingsMember member;
    std::variant<StatePlace (*)(AppState&), StatePlace (*)(SoundShared&)> place;
    std::optional<SettingBounds> bounds;
    OnDefaults onDefaults = OnDefaults::Reset;
};

// The one table of kept values that take, hold, apply and "Ripristina predefiniti" walk. The
// window's placement is the window's: none here.
const std::vector<KeptSetting>& keptSettings();

// The table's values from the state (the sound's under its lock).
Settings takeSettings(AppState& app);

// Every value held within the panel's own bounds, as its widgets hold them.
void holdWithinPanelBounds(Settings& settings);

// Gives `settings`, held within the panel's bounds, to the state and the sound, and what
// follows from them (La4's pitch, the oscilloscope's ring).
void applySettings(AppState& app, Settings settings);

// A fresh state's values: what the tool starts with when there is no file.
const Settings& factorySettings();

// "Ripristina predefiniti": every value the panel shows back to its factory value; the
// recent files, the choosers' folders, the devices and the cards' clocks stay. What it
// replaced is kept for "Annulla ripristino".
void restoreDefaultSettings(AppState& app);
// "Annulla ripristino": the values from before the restore come back.
void undoDefaultSettings(AppState& app);
// Whether "Annulla ripristino" is offered: from a restore until it is undone or any value
// changes after it (an undo would then also throw that change away).
bool defaultsUndoOffered(AppState& app);

// The folder of a chosen file, for the next chooser of its kind; empty when it has none.
std::string folderOf(const std::string& path);

// A monitor's usable area on the desktop, as the window system reports it.
struct MonitorArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the window opens from the last run's placement: as it was when it lies wholly inside
// one monitor's usable area; moved the least distance inside the monitor it overlaps most
// when it is partly visible and fits there; nothing (the window opens centred) when it is off
// every monitor, larger than the monitor it is on, or below the window's minimum size. The
// edges are computed in 64 bits: any ints the file holds are checked without overflow.
std::optional<WindowPlacement> placementOnMonitors(const WindowPlacement& last,
                                                   const std::vector<MonitorArea>& monitors, int minWidth,
                                                   int minHeight);

// Keeps the settings file in step with the state. Where the window first shows counts as
// what the file holds: a run that changes nothing writes nothing. A rewrite keeps the lines
// this version does not own (comments, a newer version's keys). A damaged file is copied to
// settingsBackupPath at once and left as it is until the user changes something (moving the
// window does not count): then the new values replace it; one that cannot be copied is
// never rewritten in this run.
struct SettingsKeeper {
    using Clock = std::chrono::steady_clock;

    std::string path;  // empty: nothing is read or written
    // The window's placement as last reported; kept in the file with the rest.
    std::optional<WindowPlacement> window;

    // Reads the file into `app`; a damaged or unreadable one gives the defaults and says so
    // once in the status line, with where its copy is, a missing one just the defaults. Sets
    // `window` from the file.
    void load(AppState& app);
    // Once per frame: writes the file kSettingsWriteDelay after a change is first seen.
    void tick(AppState& app, Clock::time_point now);
    // On closing: writes a change not yet written.
    void close(AppState& app);

private:
    // Writes when the state differs from the file; `now` nothing: at once.
    void keep(AppState& app, std::optional<Clock::time_point> now);
    std::string written_;   // the values the file holds, in the writer's own form
    std::string fileText_;  // the file's own text, its other lines kept on rewrite; empty when not ours
    std::optional<WindowPlacement> loadedWindow_;
    bool settleWindow_ = false;  // the first frame's window is still to be taken as written
    std::optional<Clock::time_point> changedSince_;
    bool keepDamaged_ = false;
    bool leaveAlone_ = false;  // a damaged file that could not be copied
    bool failureShown_ = false;
};

}  // namespace veltrano
