// SPDX-License-Identifier: GPL-3.0-or-later
// What the strobe and the spectrum views keep between frames: the strobe's last readings
// and reference, the spectrum on show and the job working out the next one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/job.h"
#include "bigmath/big_int.h"
#include "generator/trace_buffer.h"
#include "measure/fine_frequency.h"
#include "scope/power_density.h"
#include "scope/strobe.h"

namespace veltrano {

// What the area below the panel shows; the values are those the settings file keeps.
enum class ScopeView : std::int32_t { Oscilloscope = 0, Strobe = 1, Spectrum = 2, Scale = 3 };

// What a spectrum is of.
enum class SpectrumSource { None, Input, Trace, Tone, Sequence };

struct SpectrumResult {
    SpectrumSource source = SpectrumSource::None;
    Spectrum spectrum;
    FineEstimate peak;  // the fine frequency of the same samples
    std::string name;   // Sequence: the sequence's name and where in it the samples start
};

struct LiveViews {
    // The strobe: one reading per row of kStrobePartials, against referenceHz.
    std::array<StrobeReading, kStrobePartials.size()> strobe{};
    double strobeReferenceHz = 0.0;
    std::string strobeReference;  // "La4 (440.000 Hz)", "tono bloccato (432.000 Hz)"; empty: none yet
    std::vector<float> tail;      // the newest input, its room reused frame after frame

    // The spectrum on show, and what it is of: a trace by its buffer, the locked tone by its
    // exact fraction and rate.
    std::optional<SpectrumResult> spectrum;
    std::string spectrumFailure;  // why the last spectrum job gave none
    Job<SpectrumResult> spectrumJob;
    TraceBuffer spectrumTrace;
    BigInt toneNumerator;
    BigInt toneDenominator;
    std::uint64_t toneRate = 0;
    // Sequence: the frame the spectrum on show (or in the works) starts at.
    std::uint64_t sequenceFrame = ~std::uint64_t{0};
    std::chrono::steady_clock::time_point lastLiveStart{};
    // The input's last fine frequency, which names the strobe's note when nothing is locked.
    double inputHz = 0.0;
    // The locked tone's frequency at the last update, 0 when nothing is locked.
    double lockedHz = 0.0;
};

}  // namespace veltrano
