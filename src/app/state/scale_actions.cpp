// SPDX-License-Identifier: GPL-3.0-or-later
// The "Scala" view's actions: the tuning shown, its exact keys, a key locked through the
// direct lock's own step, the beats of the selected key.
#include "app/state/scale_actions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/state/lock_actions.h"
#include "app/state/open_file_actions.h"
#include "app/state/view_actions.h"
#include "base/number_text.h"
#include "measure/figure_text.h"
#include "persist/scala_file.h"
#include "tuning/temperaments.h"

namespace veltrano {

namespace {

// La4 as the "La4 (Hz)" in force gives it, exactly (not the text being typed); 440 while
// that formula is refused.
BigFraction exactLa4(const AppState& app) {
    // Locked exactly as the direct lock locks; a zero or negative La4 counts as refused too, so
    // keys never hang from a non-positive reference.
    const FormulaLock lock = lockFormula(app.referenceFormulaInForce);
    if (lock.refused || lock.fraction.num.isZero() || lock.fraction.num.isNegative()) return kDefaultLa4;
    return lock.fraction;
}

// The shown scale with `scale` and `map`, or the reason it cannot be tuned.
std::optional<std::string> show(AppState& app, ScaleShown shown) {
    std::string refusal;
    TuningAnchor anchor;
    // A scale with a keyboard map gets no La4 from here: tuneKeys is handed the map instead.
    const std::optional<BigFraction> la4 = shown.map ? std::nullopt : std::optional(exactLa4(app));
    std::optional<std::vector<TunedKey>> keys =
        tuneKeys(shown.scale, shown.map ? &*shown.map : nullptr, la4, refusal, &anchor);
    // Nothing has been written to app yet, so a refusal leaves the shown scale and both choices as
    // they were.
    if (!keys) return refusal;
    shown.keys = std::move(*keys);
    // Kept so retuneShownScale can tell, by comparing texts, whether La4 has changed since these
    // keys were tuned.
    shown.la4Formula = app.referenceFormulaInForce;
    // A built-in is remembered by its name, a file by its path; restoreShownScale looks the text
    // up among the built-in names first.
    app.scaleChoice = shown.path.empty() ? shown.name : shown.path;
    app.keyboardMapChoice = shown.mapPath;
    shown.locator = DegreeLocator::of(shown.scale, anchor);
    shown.summary = scaleSummary(shown.scale, shown.name);
    // A selected key carried over (a map applied to a copy, a retune) gets its beats recomputed
    // against the new keys.
    if (shown.selectedKey >= 0) shown.beats = intervalBeats(shown.keys, shown.selectedKey);
    app.shownScale = std::move(shown);
    return std::nullopt;
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

void selectTemperament(AppState& app, std::size_t index) {
    const std::vector<Temperament>& all = temperaments();
    // An index past the list is ignored, status line included.
    if (index >= all.size()) return;
    ScaleShown shown;
    shown.name = all[index].name;
    shown.scale = all[index].scale;
    if (const auto fault = show(app, std::move(shown))) {
        app.statusLog = *fault;
        return;
    }
    app.statusLog = app.shownScale->summary;
}

void openScaleFile(AppState& app, const std::string& path) {
    ScaleShown shown;
    if (isKeyboardMapPath(path)) {
        const KeyboardMapRead map = readKeyboardMapFile(path);
        if (!map.ok) {
            app.statusLog = fileName(path) + ": " + map.message;
            return;
        }
        // A map works on a copy of the shown scale, keeping its keys' selection; with none shown,
        // temperaments()' first entry is mapped.
        if (app.shownScale) {
            shown = *app.shownScale;
        } else {
            shown.name = temperaments().front().name;
            shown.scale = temperaments().front().scale;
        }
        shown.map = map.map;
        shown.mapPath = path;
    } else {
        // A scale file starts a fresh ScaleShown, so any earlier map, mapPath and selected key are
        // dropped.
        const ScalaRead read = readScalaFile(path);
        if (!read.ok) {
            app.statusLog = fileName(path) + ": " + read.message;
            return;
        }
        shown.name = fileName(path);
        shown.path = path;
        shown.scale = read.scale;
    }
    if (const auto fault = show(app, std::move(shown))) {
        app.statusLog = fileName(path) + ": " + *fault;
        return;
    }
    // Only a file that read and tuned joins the recent files.
    rememberFile(app, path);
    app.statusLog = app.shownScale->summary + (app.shownScale->map ? " · mappa " + fileName(app.shownScale->mapPath) : "");
}

void openScaleAction(AppState& app, const PathChooser& choosePath) {
    const std::optional<std::string> path = choosePath();
    if (!path) return;
    openScaleFile(app, *path);
    // Switches whenever some scale is shown afterwards, including an earlier one left in place
    // when this file failed.
    if (app.shownScale) selectScopeView(app, ScopeView::Scale);
}

void loadScaleAction(AppState& app, const PathChooser& chooseScale, const PathChooser& chooseMap) {
    const std::optional<std::string> scale = chooseScale();
    if (!scale) return;
    openScaleFile(app, *scale);
    // A failed scale file leaves a shown scale with another path (or none), so no map is asked
    // for.
    if (!app.shownScale || app.shownScale->path != *scale) return;
    if (const std::optional<std::string> map = chooseMap()) openScaleFile(app, *map);
}

void retuneShownScale(AppState& app) {
    // Mapped scales ignore La4, and an unchanged formula returns at once, keeping the per-frame
    // call cheap; show works on a copy, so a refusal keeps the old keys.
    if (!app.shownScale || app.shownScale->map || app.shownScale->la4Formula == app.referenceFormulaInForce) return;
    if (const auto fault = show(app, *app.shownScale)) app.statusLog = *fault;
}

void restoreShownScale(AppState& app) {
    // Saved first because selectTemperament and openScaleFile overwrite the status line and, on
    // success, both choices.
    const std::string status = app.statusLog;
    const std::string scale = app.scaleChoice;
    const std::string map = app.keyboardMapChoice;
    // Reset before reopening, so a file that fails leaves no scale shown.
    app.shownScale.reset();
    const std::vector<Temperament>& all = temperaments();
    const auto builtIn = std::find_if(all.begin(), all.end(), [&](const Temperament& t) { return t.name == scale; });
    if (builtIn != all.end()) {
        selectTemperament(app, static_cast<std::size_t>(builtIn - all.begin()));
    } else if (!scale.empty()) {
        openScaleFile(app, scale);
    }
    // A map is applied only over a scale that opened.
    if (app.shownScale && !map.empty()) openScaleFile(app, map);
    // A file out of reach now (a drive not mounted) is tried again at the next start.
    app.scaleChoice = scale;
    app.keyboardMapChoice = map;
    app.statusLog = status;
}

void lockScaleKey(AppState& app, int key) {
    // No scale, a key outside 0..kKeyCount-1, or an unmapped key: nothing changes.
    if (!app.shownScale || key < 0 || key >= kKeyCount) return;
    ScaleShown& shown = *app.shownScale;
    const TunedKey& k = shown.keys[static_cast<std::size_t>(key)];
    if (!k.mapped) return;
    const BigFraction& f = k.frequency.value;
    // The convergence table belongs to the radar lock, so a key lock empties it.
    app.radarTable.clear();
    const std::string label = shown.scale.degreeLabel(k.degree);
    app.statusLog = lockGenerator(app, f.num, f.den, GeneratorSource::DirectLock,
                                  "Tasto " + std::to_string(key) + " (" + label + ") agganciato: " +
                                      (k.frequency.rational ? "frazione esatta." : "valore a 80 decimali."));
    app.numeratorText = f.num.toString();
    app.denominatorText = f.den.toString();
    app.frequencyText = f.toDecimalString(kFrequencyDecimals);
    shown.selectedKey = key;
    shown.beats = intervalBeats(shown.keys, key);
}

std::vector<std::string> beatTexts(const AppState& app) {
    std::vector<std::string> texts;
    if (!app.shownScale) return texts;
    for (const IntervalBeat& b : app.shownScale->beats) {
        // A negative partner means no key lies the interval above.
        if (b.partnerKey < 0) {
            texts.push_back(b.name + ": nessun tasto sopra");
            continue;
        }
        // An exact integer rate shows alone; another exact rate shows its fraction and its value
        // to six decimals; an inexact one only the decimals.
        std::string rate = b.exact ? (b.rate.den == BigInt(1) ? b.rate.num.toString()
                                                              : b.rate.num.toString() + "/" + b.rate.den.toString() + " = " +
                                                                    b.rate.toDecimalString(6))
                                   : b.rate.toDecimalString(6);
        texts.push_back(b.name + " (tasto " + std::to_string(b.partnerKey) + ", " + std::to_string(b.p) + "/" +
                        std::to_string(b.q) + " pura): " + rate + " Hz" + (b.exact ? " esatti" : ""));
    }
    return texts;
}

std::string scaleListenText(const AppState& app) {
    if (!app.shownScale || !app.listenFine.measured()) return {};
    const std::optional<DegreeReading> d = nearestDegree(app.shownScale->locator, app.listenFine.frequency);
    if (!d) return {};
    // First-order cents of the Hz uncertainty, 1200/ln2 · δf/f: a reading of 440 Hz ± 0.044 gives
    // 1731.2 · 0.0001 ≈ 0.17 cent, which sets the decimals shown.
    const double centsUncertainty = 1200.0 / std::log(2.0) * app.listenFine.uncertainty / app.listenFine.frequency;
    return "Ascolto: " + degreeReadingText(*d, figureDecimals(centsUncertainty));
}

std::string scaleTrailText(const AppState& app) { return app.shownScale ? app.shownScale->summary : std::string(); }

}  // namespace veltrano
