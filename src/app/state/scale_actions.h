// SPDX-License-Identifier: GPL-3.0-or-later
// The "Scala" view's actions, without any GUI: a built-in tuning from "Temperamento", a
// .scl/.ascl (and a .kbm) from "CARICA SCALA" or from outside, a key locked exactly as the
// direct lock locks, and the beats of its intervals.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "app/state/persist_actions.h"

namespace veltrano {

inline constexpr const char* kTemperamentLabel = "Temperamento";
inline constexpr const char* kFromFileLabel = "Da file...";
inline constexpr const char* kLoadScaleLabel = "CARICA SCALA";

// Built-in tuning number `index` (temperaments()' order) becomes the shown scale.
void selectTemperament(AppState& app, std::size_t index);

// A .scl/.ascl file becomes the shown scale (its map dropped); a .kbm file maps the shown
// scale (12-tone equal when none is shown). A faulty file leaves the scale as it was and
// the status line names the line.
void openScaleFile(AppState& app, const std::string& path);

// A scale or map named from outside (the command line, a drop, "File recenti"): opened with
// openScaleFile, and the "Scala" view shown.
void openScaleAction(AppState& app, const PathChooser& choosePath);

// "CARICA SCALA": a scale from the first chooser, then, optionally, a map from the second.
void loadScaleAction(AppState& app, const PathChooser& chooseScale, const PathChooser& chooseMap);

// The keys again once "La4 (Hz)" has changed: a scale without a map hangs from La4. Asked
// every frame the view shows; nothing happens while La4 stays.
void retuneShownScale(AppState& app);

// The scale the settings kept (scaleChoice, keyboardMapChoice) shown again, the status line
// left as it was; a file out of reach leaves no scale shown but stays chosen.
void restoreShownScale(AppState& app);

// Locks the generator to key `key`'s exact frequency as "1. AGGANCIO DIRETTO FORMULA"
// does; the state panel shows its fraction. The key becomes the selected one.
void lockScaleKey(AppState& app, int key);

// "Battimenti": the selected key's intervals against the pure ones, one text each
// ("quinta (tasto 76): 1.4898 Hz"), exact figures when both keys are.
std::vector<std::string> beatTexts(const AppState& app);

// The live reading against the shown scale's nearest degree, its cents to the digits the
// reading's uncertainty allows: "Ascolto: grado 7 (3/2) +0.2720 cent"; empty while there is
// no reading or no scale.
std::string scaleListenText(const AppState& app);

// The trail's `scala` text: the summary, or empty with no scale.
std::string scaleTrailText(const AppState& app);

}  // namespace veltrano
