// SPDX-License-Identifier: GPL-3.0-or-later
// The fine measurement's first step: the strongest spectral line of a trace, refined between
// bins, and which partial of a fundamental it is; or that the strongest peak is no line.
#pragma once

#include <cstddef>
#include <vector>

namespace veltrano {

// The band a measured fundamental must lie in: 20 Hz to this share of the rate.
inline constexpr double kLowestToneHz = 20.0;
inline constexpr double kHighestToneFraction = 0.45;
// Traces up to this length get one transform at once. A longer one is first looked at
// cheaply, in the average of up to kMaxSegments segments of kLineSegment samples; only when
// that shows no line does it get one transform of up to kWholeTransformLimit samples (87 s at
// 48000 Hz), so that a weak steady tone gains from every sample, and past that the average
// of segments that long. The whole transform costs ten times the average, mostly in FFTW's
// twiddle tables and in first touches of the memory.
inline constexpr std::size_t kQuickLimit = 65536;
inline constexpr std::size_t kLineSegment = 16384;
// Peak power over the median bin power. White noise alone reaches about 21x the median
// once in a million bins; 50x (17 dB) leaves room for an hour of capture.
inline constexpr double kDetectionRatio = 50.0;

struct Coarse {
    bool found = false;
    double bin = 0.0;  // interpolated peak position, in bins of the transform length
    std::size_t length = 0;
    int partial = 1;   // the peak is this partial of the fundamental at bin / partial
    double strength = 0.0;  // the peak's power over the median bin's
};

// The strongest line of a power spectrum of `m`-sample bins, and which partial it is; not
// found when the strongest peak is no line. Fundamentals below 20 Hz are not considered.
Coarse strongestLine(const std::vector<double>& power, std::size_t m, double rate);

// The strongest line of the Hann-windowed trace less its mean, at `rate` samples per second.
Coarse coarsePeak(const std::vector<float>& trace, double mean, double rate);

}  // namespace veltrano
