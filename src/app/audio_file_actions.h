// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files in and out of the window, and the fine estimate of the trace: "ESPORTA AUDIO"
// (rendered away from the frame), "CARICA AUDIO" and "USA STIMA FINE", as free functions on
// the tool's state (no GUI here).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/persist_actions.h"
#include "audiofile/audio_render.h"

namespace veltrano {

// Measures the generator's trace and keeps its "Stima fine" text and decimal in the state;
// clears both when the generator holds no trace.
void updateFineEstimate(AppState& app);

// Whether the state panel shows a fine estimate: only while the trace it belongs to plays.
bool fineEstimateShown(const AppState& app);

// "USA STIMA FINE": the fine estimate's decimal text into the formula field.
void useFineEstimate(AppState& app);

// "CARICA AUDIO": any file libsndfile reads becomes the trace, as a capture does. A file
// that cannot be read leaves everything as it was but the status line.
void loadAudioAction(AppState& app, const PathChooser& choosePath);

// ".flac" gives FLAC, anything else 16-bit WAV.
AudioFormat audioFormatForPath(const std::string& path);

// "ESPORTA AUDIO": what the output plays for the current lock or trace (partials, binaural
// offset, volume) into the chosen file: the exact loop when "Ciclo esatto" is set, else
// exportSeconds. The render runs on a worker with its own copy of the generator; the
// status line says the outcome once pollAudioExport sees it finished.
void exportAudioAction(AppState& app, const PathChooser& choosePath);

bool audioExportRunning(const AppState& app);

// Between frames: a finished export's result goes to the status line.
void pollAudioExport(AppState& app);

// Blocks until a running export has finished and reports it (tests, closing the program).
void finishAudioExport(AppState& app);

// The fraction done of an export running for over a second at `now`, or nothing.
std::optional<double> audioExportProgress(const AppState& app,
                                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace veltrano
