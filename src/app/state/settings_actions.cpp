// SPDX-License-Identifier: GPL-3.0-or-later
// Settings to and from the tool's state, and the keeper that writes them when they change.
#include "app/state/settings_actions.h"

#include <algorithm>
#include <memory>

#include "app/state/audio_file_actions.h"
#include "app/state/listen_actions.h"
#include "formula/formula_lock.h"

namespace veltrano {

Settings takeSettings(AppState& app) {
    Settings s;
    s.formula = app.formula();
    s.sampleRate = app.sampleRateSetting;
    s.scopeZoom = app.scopeZoom;
    s.radarCycles = app.radarCycles;
    s.showRadarTable = app.showRadarTable;
    s.exportSeconds = app.exportSeconds;
    s.exportLoop = app.exportLoop;
    s.referenceFormula = app.referenceFormula;
    s.listenSeconds = app.listenSeconds;
    s.scopeView = static_cast<std::int32_t>(app.scopeView);
    s.spectrumZoom = app.spectrumZoom;
    s.outputDevice = app.outputDeviceName;
    s.inputDevice = app.inputDeviceName;
    s.ontoFolder = app.ontoFolder;
    s.audioFolder = app.audioFolder;
    s.sequenceFolder = app.sequenceFolder;
    s.recentFiles = app.recentFiles;
    s.calibrationSeconds = app.calibrationSeconds;
    s.clockCorrection = app.clockCorrection;
    s.cardClocks = app.cardClocks;
    const SoundState::Locked sound = app.sound.lock();
    s.visualSpeed = sound->visualSpeed;
    s.volume = sound->output.volume;
    s.fades = sound->output.fades;
    s.gainFundamental = sound->generator.gainFundamental;
    s.gainOctave = sound->generator.gainOctave;
    s.gainFifth = sound->generator.gainFifth;
    s.gainPhi = sound->generator.gainPhi;
    s.binauralDeltaHz = sound->generator.binauralDeltaHz;
    return s;
}

void holdWithinPanelBounds(Settings& s) {
    s.sampleRate = std::clamp(s.sampleRate, kMinSampleRate, kMaxSampleRate);
    s.visualSpeed = std::clamp(s.visualSpeed, kMinVisualSpeed, kMaxVisualSpeed);
    s.scopeZoom = std::clamp(s.scopeZoom, kMinScopeZoom, kMaxScopeZoom);
    s.radarCycles = std::clamp(s.radarCycles, kMinRadarCycles, kMaxRadarCycles);
    for (float* unit : {&s.volume, &s.gainFundamental, &s.gainOctave, &s.gainFifth, &s.gainPhi}) {
        *unit = std::clamp(*unit, 0.0f, 1.0f);
    }
    s.exportSeconds = std::clamp(s.exportSeconds, 0.0f, kMaxExportSeconds);
    s.listenSeconds = std::clamp(s.listenSeconds, kMinListenSeconds, kMaxListenSeconds);
    if (s.referenceFormula.size() > kMaxFormulaLength) s.referenceFormula.resize(kMaxFormulaLength);
    s.calibrationSeconds = std::clamp(s.calibrationSeconds, kMinCalibrationSeconds, kMaxCalibrationSeconds);
    s.scopeView = std::clamp(s.scopeView, static_cast<std::int32_t>(ScopeView::Oscilloscope),
                             static_cast<std::int32_t>(ScopeView::Spectrum));
    if (s.formula.size() > kMaxFormulaLength) s.formula.resize(kMaxFormulaLength);
    if (s.recentFiles.size() > kMaxRecentFiles) s.recentFiles.resize(kMaxRecentFiles);
}

void applySettings(AppState& app, Settings s) {
    holdWithinPanelBounds(s);
    app.setFormula(s.formula);
    app.sampleRateSetting = s.sampleRate;
    app.scopeZoom = s.scopeZoom;
    app.radarCycles = s.radarCycles;
    app.showRadarTable = s.showRadarTable;
    app.exportSeconds = s.exportSeconds;
    app.exportLoop = s.exportLoop;
    // A kept formula that no longer gives a pitch leaves La4 at its default, silently: the
    // status line is the loader's.
    std::string refusal;
    app.referenceHz = referencePitch(s.referenceFormula, refusal).value_or(kDefaultReferencePitch);
    app.referenceFormula = std::move(s.referenceFormula);
    app.listenSeconds = s.listenSeconds;
    app.scopeView = static_cast<ScopeView>(s.scopeView);
    app.spectrumZoom = s.spectrumZoom;
    app.outputDeviceName = std::move(s.outputDevice);
    app.inputDeviceName = std::move(s.inputDevice);
    app.ontoFolder = std::move(s.ontoFolder);
    app.audioFolder = std::move(s.audioFolder);
    app.sequenceFolder = std::move(s.sequenceFolder);
    app.recentFiles = std::move(s.recentFiles);
    app.calibrationSeconds = s.calibrationSeconds;
    app.clockCorrection = s.clockCorrection;
    app.cardClocks = std::move(s.cardClocks);
    const SoundState::Locked sound = app.sound.lock();
    sound->visualSpeed = s.visualSpeed;
    sound->output.volume = s.volume;
    sound->output.fades = s.fades;
    sound->generator.gainFundamental = s.gainFundamental;
    sound->generator.gainOctave = s.gainOctave;
    sound->generator.gainFifth = s.gainFifth;
    sound->generator.gainPhi = s.gainPhi;
    sound->generator.binauralDeltaHz = s.binauralDeltaHz;
    rebuildScope(sound->generator, app.scopeZoom);
}

const Settings& factorySettings() {
    static const Settings defaults = [] { return takeSettings(*std::make_unique<AppState>()); }();
    return defaults;
}

void restoreDefaultSettings(AppState& app) {
    Settings s = factorySettings();
    s.recentFiles = app.recentFiles;
    s.cardClocks = app.cardClocks;  // what the cards measured is not a panel value
    s.ontoFolder = app.ontoFolder;
    s.audioFolder = app.audioFolder;
    s.sequenceFolder = app.sequenceFolder;
    s.outputDevice = app.outputDeviceName;
    s.inputDevice = app.inputDeviceName;
    applySettings(app, std::move(s));
    app.statusLog = kDefaultsRestoredStatus;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SettingsKeeper::load(AppState& app) {
    if (path.empty()) return;
    const SettingsFileRead file = readSettingsFile(path, factorySettings(), kMaxRecentFiles);
    applySettings(app, file.read.settings);
    window = file.read.settings.window;
    loadedWindow_ = window;
    settleWindow_ = true;
    keepDamaged_ = file.state == SettingsFileState::Damaged;
    if (keepDamaged_) {
        app.statusLog = "Impostazioni non leggibili (" + path + ": " + file.read.reason + "): uso i valori predefiniti.";
    }
    Settings now = takeSettings(app);
    now.window = window;
    written_ = formatSettings(now);
    changedSince_.reset();
}

void SettingsKeeper::tick(AppState& app, Clock::time_point now) { keep(app, now); }

void SettingsKeeper::close(AppState& app) { keep(app, std::nullopt); }

void SettingsKeeper::keep(AppState& app, std::optional<Clock::time_point> now) {
    if (path.empty()) return;
    Settings current = takeSettings(app);
    // The damaged file's text was never ours to compare with; what the state held when it
    // was read stands for it, the window left out.
    if (keepDamaged_) {
        if (formatSettings(current) == written_) return;
        keepDamaged_ = false;
    }
    if (settleWindow_) {
        settleWindow_ = false;
        current.window = loadedWindow_;
        if (formatSettings(current) == written_) {
            current.window = window;
            written_ = formatSettings(current);
        }
    }
    current.window = window;
    const std::string text = formatSettings(current);
    if (text == written_) {
        changedSince_.reset();
        return;
    }
    if (now) {
        if (!changedSince_) changedSince_ = *now;
        if (*now - *changedSince_ < kSettingsWriteDelay) return;
    }
    if (writeSettingsFile(path, current)) {
        written_ = text;
        changedSince_.reset();
        failureShown_ = false;
        return;
    }
    // Tried again after another delay, said once.
    if (now) changedSince_ = *now;
    if (!failureShown_) app.statusLog = "Impostazioni non salvate in " + path + ".";
    failureShown_ = true;
}

}  // namespace veltrano
