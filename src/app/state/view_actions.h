// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe and spectrum views' state work, without any GUI: choosing the view, reading
// the newest input for the strobe each frame, and the spectrum jobs (the live input every
// so often, a trace once, the locked tone once per lock).
#pragma once

#include <chrono>
#include <string>

#include "app/state/app_state.h"

namespace veltrano {

// The view switch's labels, in ScopeView's order, and the regions the views are drawn in.
inline constexpr const char* kScopeViewLabels[] = {"Oscilloscopio", "Strobo", "Spettro", "Scala"};
inline constexpr const char* kSpectrumZoomLabel = "Zoom ±50 cent";
// A new live spectrum is started at most this often while recording.
inline constexpr std::chrono::milliseconds kLiveSpectrumPeriod{200};
// A playing sequence's spectrum is worked out again at most this often.
inline constexpr std::chrono::milliseconds kSequenceSpectrumPeriod{1000};
// The locked tone's (and a sequence's) spectrum is worked out from this many of its samples.
inline constexpr std::size_t kToneSpectrumSamples = 16384;

void selectScopeView(AppState& app, ScopeView view);

// Once per frame while the strobe or the spectrum shows: copies what the view needs under
// the sound lock (the newest input, or what the generator plays), then reads the strobe and
// starts a spectrum job when one is due.
void updateLiveViews(AppState& app, std::chrono::steady_clock::time_point now);

// Applies a finished spectrum job (from frameTick).
void finishViewJobs(AppState& app);

// The strobe's and the spectrum's readings of what played go (a job under way is dropped
// when it ends): the views start again from what plays next.
void dropViewReadings(AppState& app);

// The frequency of the locked tone num/den, 0 when there is none.
double fractionHz(const BigInt& numerator, const BigInt& denominator);

// The views' figures as one line each, for the status of a test run: "La4 (440.000 Hz)
// deriva +0.50 cicli/s" and "Input: picco 441.000 Hz".
std::string strobeSummary(const AppState& app);
std::string spectrumSummary(const AppState& app);

}  // namespace veltrano
