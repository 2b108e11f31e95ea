// SPDX-License-Identifier: GPL-3.0-or-later
// "CALIBRA SCHEDA" and "Correggi clock": the locked tone played and recorded at once, the
// returning tone measured against it as a job, the card's figures kept per device, and the
// tone played at the rate the card really runs at. No GUI here.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/state/app_state.h"

namespace veltrano {

inline constexpr const char* kCalibrationRunningText = "Calibrazione in corso...";
inline constexpr const char* kCalibrationCancelledText = "Calibrazione annullata.";
inline constexpr const char* kCalibrationNeedsToneText = "Calibrazione: aggancia prima un tono.";

// "CALIBRA SCHEDA": plays the locked tone (opening the output when it is off) and records
// the input for the skip and "Durata calibrazione (s)"; a second press cancels. Refused
// without a locked tone, during a capture, or when the input does not open.
void pressCalibrate(AppState& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
bool calibrationRunning(const AppState& app);
// Ends a calibration without a figure ("STOP AUDIO", "STOP [ ]", a second press).
void cancelCalibration(AppState& app);
// Once per frame: a recording that has run its time becomes the measurement job; a finished
// job's figures are shown and kept for the devices.
void tickCalibration(AppState& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The kept figures of the current output device (with the current input when both were
// calibrated together, else its latest), or none.
const CardClockRecord* currentCardClock(const AppState& app);

// `calibrazione`: a run in progress, its outcome, or the figures kept for the current output.
std::string calibrationSummary(const AppState& app);

// "Correggi clock": the generator's counter follows the kept output figure of the current
// device when the box is ticked and there is one, else plays the plain tone. Cheap when
// nothing changed: called once per frame.
void applyClockCorrection(AppState& app);

// The output's true rate over its nominal one, (10^9 + round(ppm x 1000)) / 10^9 reduced:
// the kept decimal figure to a thousandth of a ppm, as an exact fraction.
void clockRatioFromPpm(double ppm, BigInt& rateNum, BigInt& rateDen);

// What the card plays of the locked tone: the locked frequency when corrected, else moved by
// the output's kept figure; empty without a locked tone or a kept figure.
std::string cardFrequencyText(AppState& app);

}  // namespace veltrano
