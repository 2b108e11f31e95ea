// SPDX-License-Identifier: GPL-3.0-or-later
// "CARICA SEQUENZA" and the sequence while it plays: the file is read and checked as a job,
// then played from its start; once per frame the state panel's texts follow it, and at its
// `fine` the tone stops with a word in the status line. No GUI.
#pragma once

#include <string>

#include "app/state/app_state.h"
#include "app/state/persist_actions.h"
#include "persist/sequence_file.h"

namespace veltrano {

void loadSequenceAction(AppState& app, const PathChooser& choosePath);

// Frames as whole seconds, rounded down, the clock a player shows: "m:ss", "h:mm:ss" from
// an hour.
std::string framesClock(std::uint64_t frames, std::uint64_t rate);

// Inside a glide the panel's frequency has this many decimals; its numerator and
// denominator are shortened (digitsShortened).
inline constexpr std::int32_t kGlideDecimals = 12;
// A long run of digits as its head, its tail and its digit count: "1234…5678 (300 cifre)".
std::string digitsShortened(const std::string& digits);

// The sequence's progress bar: the needle to `fraction` (0..1) of the sequence, with the
// crossfade of the ±2 s buttons.
void seekSequenceFraction(AppState& app, float fraction);

// The job's half: reads and checks `loaded.path`, and makes its player at `rate`.
void prepareSequence(LoadedFile& loaded, std::uint64_t rate, SequenceCrossfade crossfade);
// finishLoad's half for a sequence: a faulty one only says why; a good one plays from its
// start, paused or not as the tone was.
void applyLoadedSequence(AppState& app, LoadedFile& loaded);

// Once per frame: the panel's texts from where the sequence stands; at its end the tone
// stops (back at the start, paused) and the status line says so. A lock or a load has left
// the sequence when the generator no longer plays one: the panel lets it go too.
void followSequence(AppState& app);

}  // namespace veltrano
