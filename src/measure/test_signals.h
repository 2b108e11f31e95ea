// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's test signals, exact tones made from integer phases: the stepped sine that a
// frequency response is read from, and the twin tones of the intermodulation tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/analysis.h"

namespace veltrano {

// Every step's peak: -6.02 dBFS, room for a chain that gains up to 6 dB.
inline constexpr double kStepAmplitude = 0.5;
inline constexpr double kDefaultStepsFrom = 20.0;
inline constexpr double kDefaultStepsTo = 20000.0;
inline constexpr double kDefaultStepsPerOctave = 3.0;
inline constexpr double kMaxStepsPerOctave = 48.0;

// A stepped sine at `rate`: a lead-in (a chirp of a quarter second, then a quarter second of
// silence) that marks the start, then one step per frequency. A step is two blocks of
// `block` samples (half a second) of one tone with a whole number of cycles in a block, so
// that it starts and ends at phase zero: the first block lets the chain settle, the second
// is analysed.
struct SteppedSine {
    std::uint64_t rate = 0;
    std::size_t block = 0;
    std::vector<std::uint64_t> cycles;  // per step, cycles in a block

    std::size_t markerLength() const { return static_cast<std::size_t>(rate / 4); }
    std::size_t leadIn() const { return 2 * markerLength(); }
    std::size_t length() const { return leadIn() + cycles.size() * 2 * block; }
    double frequency(std::size_t step) const {
        return static_cast<double>(cycles[step]) * static_cast<double>(rate) / static_cast<double>(block);
    }
    // Where the analysed block of `step` starts, from the signal's start.
    std::size_t analysedStart(std::size_t step) const { return leadIn() + (2 * step + 1) * block; }
};

// The steps from `from` to `to` Hz, `perOctave` to an octave, each moved to the nearest
// frequency with whole cycles in its block (steps that meet there are one); or empty with
// the reason in `refusal`: from 20 Hz to 0.45 x rate, 1 to 48 to the octave.
SteppedSine steppedSine(double from, double to, double perOctave, std::uint64_t rate, std::string& refusal);

// The lead-in's chirp, 200 Hz to 4 kHz (a fifth of the rate at most) under a Hann envelope.
std::vector<float> leadInMarker(std::uint64_t rate);

// The whole signal, one channel.
std::vector<float> steppedSineSamples(const SteppedSine& plan);

// `frames` samples of the twin tone at `rate`, its peak at kStepAmplitude; each tone is a whole
// number of hertz, so its phase is exact from the sample count.
std::vector<float> twinToneSamples(ImdKind kind, std::uint64_t rate, std::size_t frames);

}  // namespace veltrano
