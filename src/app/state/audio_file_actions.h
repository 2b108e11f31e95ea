// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files in and out of the window, and the fine estimate of the trace: "ESPORTA AUDIO",
// "CARICA AUDIO" and "USA STIMA FINE", as free functions on the tool's state (no GUI here).
// The export, the file's reading and the measurement run as jobs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "app/state/persist_actions.h"
#include "audiofile/audio_render.h"

namespace veltrano {

inline constexpr const char* kMeasuringText = "Misura in corso...";
// "Durata (s)" is held within 0..a day.
inline constexpr float kMaxExportSeconds = 86400.0f;

// Starts the fine measurement of the generator's trace as a job ("Misura in corso..." in
// the panel until it is ready); clears the estimate when the generator holds no trace. Its
// figure goes to `target` when given.
void startMeasurement(AppState& app, std::optional<MeasurementTarget> target = std::nullopt);
// A finished measurement fills the estimate in (and its target), if its trace still plays.
void finishMeasurement(AppState& app);

// Whether the state panel shows a fine estimate: only while the trace it belongs to plays.
bool fineEstimateShown(AppState& app);

// "USA STIMA FINE": the fine estimate's decimal text into the formula field.
void useFineEstimate(AppState& app);

// "CARICA AUDIO": any file libsndfile reads becomes the trace, as a capture does, once read
// by its job (finishLoad). A file that cannot be read leaves everything as it was but the
// status line.
void loadAudioAction(AppState& app, const PathChooser& choosePath);

// A name ending in ".flac", in any case, gives FLAC; anything else 16-bit WAV.
AudioFormat audioFormatForPath(const std::string& path);

// "ESPORTA AUDIO": what the output plays for the current lock or trace (partials, binaural
// offset, volume) into the chosen file: the exact loop when "Ciclo esatto" is set, else
// exportSeconds. The render runs as a job on its own copy of the generator (the trace is
// shared, not copied); the status line says the outcome once it has finished.
void exportAudioAction(AppState& app, const PathChooser& choosePath);

bool audioExportRunning(const AppState& app);

// Blocks until a running export has finished and reports it (tests, closing the program).
void finishAudioExport(AppState& app);
// "ANNULLA ESPORTAZIONE": the export stops at its next chunk and leaves no file behind.
void cancelAudioExport(AppState& app);

// The fraction done of an export running for over a second at `now`, or nothing.
std::optional<double> audioExportProgress(const AppState& app,
                                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace veltrano
