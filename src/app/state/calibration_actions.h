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
// Why "CALIBRA SCHEDA" is greyed, on its tooltip.
inline constexpr const char* kCalibrationDisabledWhy = "aggancia prima un tono e collega l'uscita all'ingresso";
// "CALIBRA SCHEDA" while a run is under way: its press cancels.
inline constexpr const char* kCalibrationCancelLabel = "ANNULLA CALIBRAZIONE";

// No card's clock is this far off, and a figure this uncertain corrects nothing: either is
// marked implausible and never applied.
inline constexpr double kMaxPlausiblePpm = 1000.0;
inline constexpr double kMaxPlausibleUncertaintyPpm = 10.0;

// Whether a clock figure is plausible: empty when it is, else why not (Italian).
std::string implausibility(double ppm, double uncertainty);

// What "Correggi clock" would apply for the chosen devices: the output against the system
// clock (the absolute figure; the input/output figure compares the card with itself), or
// why there is none to apply.
struct ClockCorrectionChoice {
    bool usable = false;
    double ppm = 0.0;
    double uncertainty = 0.0;
    std::string why;  // when not usable, for the box's tooltip
};
ClockCorrectionChoice chooseClockCorrection(const CardClockRecord* record);
// The same for the current devices (currentCardClock).
ClockCorrectionChoice clockCorrectionChoice(const AppState& app);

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

// `calibrazione`: a run in progress with the seconds it has left, its outcome, or the
// figures kept for the current output, each judged plausible or not.
std::string calibrationSummary(const AppState& app,
                               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// "Correggi clock": the generator's counter follows the kept output figure of the current
// device when the box is ticked and the figure is usable (chooseClockCorrection), else plays
// the plain tone. Cheap when nothing changed: called once per frame.
void applyClockCorrection(AppState& app);

// The output's true rate over its nominal one, (10^9 + round(ppm x 1000)) / 10^9 reduced:
// the kept decimal figure to a thousandth of a ppm, as an exact fraction.
void clockRatioFromPpm(double ppm, BigInt& rateNum, BigInt& rateDen);

// What the card plays of the locked tone, to the digits the output figure's uncertainty
// allows: the locked frequency when corrected, else moved by the output's kept figure; an
// implausible figure gives no frequency but says so; empty without a locked tone or a kept
// figure.
std::string cardFrequencyText(AppState& app);

}  // namespace veltrano
