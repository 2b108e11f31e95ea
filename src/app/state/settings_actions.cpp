// SPDX-License-Identifier: GPL-3.0-or-later
// Settings to and from the tool's state, and the keeper that writes them when they change.
#include "app/state/settings_actions.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "app/state/audio_file_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/scale_actions.h"
#include "formula/formula_lock.h"

namespace veltrano {

namespace {

using Formula = decltype(AppState::formulaBuffer);
// The bounds given to volume and to the four generator gains: hold clamps each of them to [0, 1].
constexpr SettingBounds kUnit{0.0, 1.0};
// Used as text bounds, so only the high end counts: hold cuts a formula to kMaxFormulaLength
// characters and ignores the low end.
constexpr SettingBounds kFormulaLength{0.0, static_cast<double>(kMaxFormulaLength)};

// The file's keys are persist's; the order here is the panel's.
const std::vector<KeptSetting> kKept = {
    {&Settings::formula, [](AppState& a) -> StatePlace { return &a.formulaBuffer; }, kFormulaLength},
    {&Settings::sampleRate, [](AppState& a) -> StatePlace { return &a.sampleRateSetting; },
     SettingBounds{kMinSampleRate, kMaxSampleRate}},
    {&Settings::visualSpeed, [](SoundShared& s) -> StatePlace { return &s.visualSpeed; },
     SettingBounds{kMinVisualSpeed, kMaxVisualSpeed}},
    {&Settings::scopeZoom, [](AppState& a) -> StatePlace { return &a.scopeZoom; },
     SettingBounds{kMinScopeZoom, kMaxScopeZoom}},
    {&Settings::volume, [](SoundShared& s) -> StatePlace { return &s.output.volume; }, kUnit},
    {&Settings::fades, [](SoundShared& s) -> StatePlace { return &s.output.fades; }, std::nullopt},
    {&Settings::gainFundamental, [](SoundShared& s) -> StatePlace { return &s.generator.gainFundamental; }, kUnit},
    {&Settings::gainOctave, [](SoundShared& s) -> StatePlace { return &s.generator.gainOctave; }, kUnit},
    {&Settings::gainFifth, [](SoundShared& s) -> StatePlace { return &s.generator.gainFifth; }, kUnit},
    {&Settings::gainPhi, [](SoundShared& s) -> StatePlace { return &s.generator.gainPhi; }, kUnit},
    {&Settings::binauralDeltaHz, [](SoundShared& s) -> StatePlace { return &s.generator.binauralDeltaHz; },
     std::nullopt},
    {&Settings::radarCycles, [](AppState& a) -> StatePlace { return &a.radarCycles; },
     SettingBounds{kMinRadarCycles, kMaxRadarCycles}},
    {&Settings::showRadarTable, [](AppState& a) -> StatePlace { return &a.showRadarTable; }, std::nullopt},
    {&Settings::exportSeconds, [](AppState& a) -> StatePlace { return &a.exportSeconds; },
     SettingBounds{0.0, kMaxExportSeconds}},
    {&Settings::exportLoop, [](AppState& a) -> StatePlace { return &a.exportLoop; }, std::nullopt},
    {&Settings::referenceFormula, [](AppState& a) -> StatePlace { return &a.referenceFormula; }, kFormulaLength},
    {&Settings::listenSeconds, [](AppState& a) -> StatePlace { return &a.listenSeconds; },
     SettingBounds{kMinListenSeconds, kMaxListenSeconds}},
    {&Settings::calibrationSeconds, [](AppState& a) -> StatePlace { return &a.calibrationSeconds; },
     SettingBounds{kMinCalibrationSeconds, kMaxCalibrationSeconds}},
    {&Settings::clockCorrection, [](AppState& a) -> StatePlace { return &a.clockCorrection; }, std::nullopt},
    {&Settings::scopeView, [](AppState& a) -> StatePlace { return &a.scopeView; },
     SettingBounds{static_cast<double>(ScopeView::Oscilloscope), static_cast<double>(ScopeView::Scale)}},
    {&Settings::spectrumZoom, [](AppState& a) -> StatePlace { return &a.spectrumZoom; }, std::nullopt},
    // What the user chose or the tool found rather than a panel value: it stays on
    // "Ripristina predefiniti".
    {&Settings::outputDevice, [](AppState& a) -> StatePlace { return &a.outputDeviceName; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::inputDevice, [](AppState& a) -> StatePlace { return &a.inputDeviceName; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::ontoFolder, [](AppState& a) -> StatePlace { return &a.ontoFolder; }, std::nullopt, OnDefaults::Stay},
    {&Settings::audioFolder, [](AppState& a) -> StatePlace { return &a.audioFolder; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::sequenceFolder, [](AppState& a) -> StatePlace { return &a.sequenceFolder; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::scale, [](AppState& a) -> StatePlace { return &a.scaleChoice; }, std::nullopt, OnDefaults::Stay},
    {&Settings::keyboardMap, [](AppState& a) -> StatePlace { return &a.keyboardMapChoice; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::scaleFolder, [](AppState& a) -> StatePlace { return &a.scaleFolder; }, std::nullopt,
     OnDefaults::Stay},
    {&Settings::recentFiles, [](AppState& a) -> StatePlace { return &a.recentFiles; },
     SettingBounds{0.0, static_cast<double>(kMaxRecentFiles)}, OnDefaults::Stay},
    {&Settings::cardClocks, [](AppState& a) -> StatePlace { return &a.cardClocks; }, std::nullopt,
     OnDefaults::Stay},
};

// Picks which side copyValue writes. It reads from the record when applying and from the state
// when taking.
enum class Direction { StateToRecord, RecordToState };

// Copies one value between the record and the state. The record keeps the view as a number
// and the formula as a string; every other pair has one type on both sides.
template <class Value, class Place>
void copyValue(Value& record, Place& state, Direction direction) {
    // The formula's state side is a fixed character buffer, not a string, so it needs its own copy
    // in each direction.
    if constexpr (std::is_same_v<Place, Formula> && std::is_same_v<Value, std::string>) {
        if (direction == Direction::StateToRecord) {
            // The string stops at the buffer's first NUL, so whatever lies after the terminator is
            // not taken.
            record = std::string(state.data());
        } else {
            // This leaves room for the terminator. With an 8-character buffer and a 10-character
            // record, n = min(10, 7) = 7, so seven characters are copied and a NUL goes at index
            // 7.
            const std::size_t n = std::min(record.size(), state.size() - 1);
            std::copy_n(record.data(), n, state.data());
            state[n] = '\0';
        }
    } else if constexpr (std::is_same_v<Place, ScopeView> && std::is_same_v<Value, std::int32_t>) {
        // The view is stored as an int32. The cast back into ScopeView is unchecked here, but
        // applySettings holds the record within the Oscilloscope to Scale bounds before this runs.
        if (direction == Direction::StateToRecord) {
            record = static_cast<Value>(state);
        } else {
            state = static_cast<Place>(record);
        }
    } else if constexpr (std::is_same_v<Place, Value>) {
        // Taking copies the state's value, while applying moves out of the record. applySettings
        // owns its record by value, so the emptied strings are never read again.
        if (direction == Direction::StateToRecord) {
            record = state;
        } else {
            state = std::move(record);
        }
    } else {
        // A table line whose two places do not match: the round-trip test over the table
        // shows it; nothing is copied.
    }
}

// The visit is instantiated for every pair of member type and place type. copyValue's compile-time
// branches choose the one real copy, or nothing when the pair does not match.
void copyEntry(const KeptSetting& kept, const StatePlace& place, Settings& settings, Direction direction) {
    std::visit([&](auto member, auto* state) { copyValue(settings.*member, *state, direction); }, kept.member, place);
}

// Walks the table, the state's values first and the sound's under one lock.
void copyAll(AppState& app, Settings& settings, Direction direction) {
    // The AppState entries are done without the sound lock, so the lock is taken only once and
    // covers only the sound's entries.
    for (const KeptSetting& kept : kKept) {
        if (const auto* at = std::get_if<StatePlace (*)(AppState&)>(&kept.place)) {
            copyEntry(kept, (*at)(app), settings, direction);
        }
    }
    // The lock is held until the function returns, covering every SoundShared place reached
    // through it.
    const SoundState::Locked sound = app.sound.lock();
    for (const KeptSetting& kept : kKept) {
        if (const auto* at = std::get_if<StatePlace (*)(SoundShared&)>(&kept.place)) {
            copyEntry(kept, (*at)(*sound), settings, direction);
        }
    }
}

// Numbers other than bool are clamped to [low, high]. Texts and lists are cut to high characters
// or items, with low unused. A bool is left as it is.
template <class Value>
void hold(Value& value, const SettingBounds& bounds) {
    if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
        value = std::clamp(value, static_cast<Value>(bounds.low), static_cast<Value>(bounds.high));
    } else if constexpr (!std::is_same_v<Value, bool>) {
        // For example, recentFiles is bounded at {0, kMaxRecentFiles}, so a longer list keeps only
        // its first kMaxRecentFiles entries.
        const auto most = static_cast<std::size_t>(bounds.high);
        if (value.size() > most) value.resize(most);
    }
}

}  // namespace

const std::vector<KeptSetting>& keptSettings() { return kKept; }

// Fields not in the table, such as the window placement, keep the record's default-constructed
// values.
Settings takeSettings(AppState& app) {
    Settings s;
    copyAll(app, s, Direction::StateToRecord);
    return s;
}

// Entries whose bounds are nullopt pass through untouched.
void holdWithinPanelBounds(Settings& s) {
    for (const KeptSetting& kept : kKept) {
        if (kept.bounds) std::visit([&](auto member) { hold(s.*member, *kept.bounds); }, kept.member);
    }
}

// The record is taken by value so that copyAll may move strings and lists out of it.
void applySettings(AppState& app, Settings s) {
    holdWithinPanelBounds(s);
    copyAll(app, s, Direction::RecordToState);
    // A kept formula that no longer gives a pitch leaves La4 at its default, silently: the
    // status line is the loader's. A refused entry in the field then returns to the default.
    std::string refusal;
    // The refusal text is dropped here; only whether a pitch came back decides what follows.
    const std::optional<double> hz = referencePitch(app.referenceFormula, refusal);
    app.referenceHz = hz.value_or(kDefaultReferencePitch);
    // The formula in force falls back to the factory one whenever the kept formula gives no pitch,
    // while the field keeps the kept text.
    app.referenceFormulaInForce = hz ? app.referenceFormula : factorySettings().referenceFormula;
    // The lock here is a temporary and is released at the end of this statement.
    rebuildScope(app.sound.lock()->generator, app.scopeZoom);
    // A shown scale is identified by its path, or by its name when it has no path. It is restored
    // only when nothing is shown or that identity differs from the kept choice.
    if (!app.shownScale || app.scaleChoice != (app.shownScale->path.empty() ? app.shownScale->name : app.shownScale->path)) {
        restoreShownScale(app);
    }
}

const Settings& factorySettings() {
    // Built from a fresh, heap-allocated AppState on the first call only. Later calls return the
    // same record.
    static const Settings defaults = [] { return takeSettings(*std::make_unique<AppState>()); }();
    return defaults;
}

// Stay entries keep their current values, because s starts as a copy of the state; only Reset
// entries take factory values.
void restoreDefaultSettings(AppState& app) {
    Settings before = takeSettings(app);
    Settings s = before;
    for (const KeptSetting& kept : kKept) {
        if (kept.onDefaults == OnDefaults::Reset) {
            std::visit([&](auto member) { s.*member = factorySettings().*member; }, kept.member);
        }
    }
    applySettings(app, std::move(s));
    // restored is the formatted state after apply, with bounds held, so defaultsUndoOffered
    // compares like with like.
    app.defaultsUndo = AppState::DefaultsUndo{std::move(before), formatSettings(takeSettings(app))};
    app.statusLog = kDefaultsRestoredStatus;
}

void undoDefaultSettings(AppState& app) {
    if (!defaultsUndoOffered(app)) return;
    // The pre-restore values go through applySettings, so they are held and re-derived just as a
    // load would do.
    applySettings(app, std::move(app.defaultsUndo->before));
    app.defaultsUndo.reset();
    app.statusLog = kDefaultsUndoneStatus;
}

bool defaultsUndoOffered(AppState& app) {
    // The first difference withdraws the offer for good: changing a value back later does not
    // bring it back.
    if (app.defaultsUndo && formatSettings(takeSettings(app)) != app.defaultsUndo->restored) app.defaultsUndo.reset();
    return app.defaultsUndo.has_value();
}

// Examples: "/a/b.wav" gives "/a", "/b.wav" gives "/", and "b.wav" gives an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<WindowPlacement> placementOnMonitors(const WindowPlacement& last,
                                                   const std::vector<MonitorArea>& monitors, int minWidth,
                                                   int minHeight) {
    if (last.width < minWidth || last.height < minHeight) return std::nullopt;
    using Wide = std::int64_t;
    const Wide left = last.x;
    const Wide top = last.y;
    const Wide right = left + last.width;
    const Wide bottom = top + last.height;
    const MonitorArea* best = nullptr;
    Wide bestOverlap = 0;
    for (const MonitorArea& m : monitors) {
        // Overlap along x is the smaller right edge minus the larger left edge. A result of zero
        // or less means the two do not meet on that axis.
        const Wide overlapWidth = std::min(right, Wide{m.x} + m.width) - std::max(left, Wide{m.x});
        const Wide overlapHeight = std::min(bottom, Wide{m.y} + m.height) - std::max(top, Wide{m.y});
        if (overlapWidth <= 0 || overlapHeight <= 0) continue;
        // Each side is below 2^31: the product fits.
        if (overlapWidth * overlapHeight > bestOverlap) {
            bestOverlap = overlapWidth * overlapHeight;
            best = &m;
        }
    }
    // A window wider or taller than its best monitor is refused rather than shrunk.
    if (best == nullptr || last.width > best->width || last.height > best->height) return std::nullopt;
    WindowPlacement placed = last;
    // Inside the area's edges; the window fits, so both bounds hold at once.
    placed.x = static_cast<int>(std::clamp(left, Wide{best->x}, Wide{best->x} + best->width - last.width));
    placed.y = static_cast<int>(std::clamp(top, Wide{best->y}, Wide{best->y} + best->height - last.height));
    return placed;
}

void SettingsKeeper::load(AppState& app) {
    if (path.empty()) return;
    // factorySettings is passed to the reader as its base.
    const SettingsFileRead file = readSettingsFile(path, factorySettings(), kMaxRecentFiles);
    applySettings(app, file.read.settings);
    window = file.read.settings.window;
    // The window read from the file is remembered for the first keep, which sets settleWindow_
    // against it.
    loadedWindow_ = window;
    settleWindow_ = true;
    fileText_ = file.text;
    // While this is set, the keeper does not write until the state moves away from what load put
    // into it.
    keepDamaged_ = file.state == SettingsFileState::Damaged;
    leaveAlone_ = false;
    if (keepDamaged_) {
        // The damaged bytes are kept before anything can rewrite them; what cannot be kept is
        // not rewritten.
        const std::string said =
            "Impostazioni non leggibili (" + path + ": " + file.read.reason + "): uso i valori predefiniti";
        const std::string backup = settingsBackupPath(path);
        // When the backup fails, leaveAlone_ makes every keep in this run return at once.
        leaveAlone_ = !backUpSettingsFile(path);
        app.statusLog = leaveAlone_ ? said + " e lascio il file com'è (copia in " + backup + " non riuscita)."
                                    : said + " e conservo il file in " + backup + ".";
    }
    Settings now = takeSettings(app);
    now.window = window;
    // written_ is the applied state in the writer's form, with the file's window. A file that says
    // the same values in another form is therefore not rewritten.
    written_ = formatSettings(now);
    changedSince_.reset();
}

void SettingsKeeper::tick(AppState& app, Clock::time_point now) { keep(app, now); }

// Passing no time skips the delay, so a pending change is written at once.
void SettingsKeeper::close(AppState& app) { keep(app, std::nullopt); }

void SettingsKeeper::keep(AppState& app, std::optional<Clock::time_point> now) {
    if (path.empty() || leaveAlone_) return;
    Settings current = takeSettings(app);
    // The damaged file's text was never ours to compare with; what the state held when it
    // was read stands for it, the window left out.
    if (keepDamaged_) {
        // The record's window here is still its default rather than the keeper's, so moving the
        // window alone never ends the wait.
        if (formatSettings(current) == written_) return;
        keepDamaged_ = false;
    }
    if (settleWindow_) {
        settleWindow_ = false;
        current.window = loadedWindow_;
        // If only the window differs from what was loaded, the window shown now is taken as
        // written without a write. Example: a file placement moved on screen at start is not saved
        // unless something else changed.
        if (formatSettings(current) == written_) {
            current.window = window;
            written_ = formatSettings(current);
        }
    }
    current.window = window;
    // Compared in the writer's own form: the file's other lines (up to its size bound) are
    // walked only when it is written.
    const std::string text = formatSettings(current);
    // Going back to the written values, such as a slider dragged back, cancels the pending write.
    if (text == written_) {
        changedSince_.reset();
        return;
    }
    if (now) {
        if (!changedSince_) changedSince_ = *now;
        // The first sighting starts the wait, and later changes do not restart it. A change seen
        // at 0 ms is held through ticks at 100 and 200 ms and written at 300 ms.
        if (*now - *changedSince_ < kSettingsWriteDelay) return;
    }
    // The full file text is built over the previous one, so lines the writer does not own survive.
    // written_ keeps only the values' form.
    std::string fileText = formatSettings(current, fileText_);
    if (writeSettingsFile(path, fileText)) {
        written_ = text;
        fileText_ = std::move(fileText);
        changedSince_.reset();
        failureShown_ = false;
        return;
    }
    // Tried again after another delay, said once.
    if (now) changedSince_ = *now;
    // The failure is reported once; failureShown_ is cleared only by a successful write.
    if (!failureShown_) app.statusLog = "Impostazioni non salvate in " + path + ".";
    failureShown_ = true;
}

}  // namespace veltrano
