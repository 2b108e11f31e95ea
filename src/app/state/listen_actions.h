// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading of the input while it records or listens ("ASCOLTA", the tuner): the fine
// frequency of the last "Finestra (s)" seconds, the nearest note against "La4 (Hz)" and the
// distance from the locked tone, measured as a job a few times a second. No GUI here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.h"

namespace veltrano {

// "Finestra (s)" is held within these.
inline constexpr float kMinListenSeconds = 0.25f;
inline constexpr float kMaxListenSeconds = 10.0f;
// A reading starts at most this often, and only once the last one is applied.
inline constexpr std::chrono::milliseconds kListenInterval{250};
// A reading without a tone leaves the last one with a tone on show this long, dimmed.
inline constexpr std::chrono::seconds kListenHold{2};
// The tuner's strip shows the cents of this long.
inline constexpr std::chrono::seconds kListenHistory{10};
// "-0.1" and "+0.1" move "La4 (Hz)" by this much.
inline constexpr double kReferenceStep = 0.1;

// "Ascolto: 440.00021 Hz ± 0.00031 · La4 +0.0008 cent · dal tono agganciato +0.0008 cent
// (+0.00021 Hz)": the cents to the decimals the figure's uncertainty carries. Without a
// tone, "Ascolto: nessun tono" (or "tono fuori banda"). `toneHz` is the locked tone.
std::string listenLine(const FineEstimate& fine, double reference, std::optional<double> toneHz);

// The job's body: the window measured and put into words; the window is handed back so
// that the next copy reuses its room.
ListenReading readListenWindow(std::vector<float> window, std::uint64_t rate, double reference,
                               const std::optional<BigFraction>& tone);

// "ASCOLTA": opens the input for the live reading alone. The generator, the output, the
// trace and the formula field stay as they are, and nothing is recorded. Refused while a
// capture or a calibration records (the reading runs there already).
void startListening(AppState& app);
// "ASCOLTA" again: closes the input; the reading's lines go.
void stopListening(AppState& app);
void toggleListening(AppState& app);
// Whether "ASCOLTA" listens now.
bool listening(AppState& app);

// Once per frame: a finished reading is applied while the input still records or listens,
// and the next starts when kListenInterval has passed since the last began. A reading
// without a tone keeps the last one with a tone for kListenHold, marked held. Neither
// recording nor listening clears the lines.
void updateListen(AppState& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Waits for a reading in flight and applies it as at `now` (tests, callers without a frame).
void waitForListen(AppState& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// "Finestra (s)" within kMinListenSeconds .. kMaxListenSeconds.
void holdListenSeconds(AppState& app);

// "La4 (Hz)": `referenceFormula` evaluated by the formula engine into `referenceHz`; a
// formula that is not a frequency above zero leaves the pitch as it was and says why.
void applyReferenceFormula(AppState& app);
// The pitch buttons ("415", "432", "440", "442", "443"), and any caller that sets the
// formula and its pitch in one step.
void setReferenceFormula(AppState& app, const std::string& formula);
// "-0.1" and "+0.1": the pitch in force moved by `steps` times kReferenceStep, written as
// the shortest decimal that holds it.
void stepReference(AppState& app, int steps);

}  // namespace veltrano
