// SPDX-License-Identifier: GPL-3.0-or-later
// The one spectrum helper: power spectra of Hann-windowed stretches of a trace through FFTW's
// real transform, one stretch at a time or summed over segments (Welch). The fine measurement
// looks for lines in them; the spectrum view shows them in dB.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "measure/fftw_plan.h"

namespace veltrano {

// The smallest 2^a 3^b 5^c 7^d at or above n: lengths FFTW transforms fastest.
std::size_t fastLength(std::size_t n);

// The periodic Hann window of `length` samples, w[i] = 1/2 - 1/2 cos(2 pi i / length). Its
// cosines come from a table of one block turned to each block's start: no table the length
// of the trace, no cosine per sample.
struct HannWindow {
    static constexpr std::size_t kBlock = 512;

    explicit HannWindow(std::size_t length);

    // out[i] = w[i] (x[i] - mean) for the window's length; a non-finite x[i] counts as the mean.
    void apply(const float* x, double mean, double* out) const;
    // The sum of the weights: a sine of amplitude A leaves A x sum / 2 in its bin.
    double sum() const { return 0.5 * static_cast<double>(length); }

    std::size_t length;
    std::array<double, kBlock> tableCos{};
    std::array<double, kBlock> tableSin{};
};

// The power |X[k]|^2 of Hann-windowed stretches of `length` samples, each zero-padded to
// `transformLength` (at least `length`): the arrays, the plan and the window made once for
// any number of stretches.
class HannPowerSpectrum {
public:
    // Throws std::bad_alloc when memory is short; planned() is false when FFTW cannot plan.
    HannPowerSpectrum(std::size_t length, std::size_t transformLength);

    bool planned() const { return static_cast<bool>(plan_); }
    std::size_t bins() const { return transformLength_ / 2 + 1; }
    const HannWindow& window() const { return window_; }

    // Adds the power of the stretch of `length` samples from `x`, less `mean`, to power[0, bins).
    void addPower(const float* x, double mean, double* power);

private:
    std::size_t transformLength_;
    HannWindow window_;
    FftwBuffer<double> in_;
    FftwBuffer<fftw_complex> out_;
    FftwPlan plan_;
};

// Welch's sum of periodograms: the power of `segments` stretches of `length` samples of the
// n-sample trace `x`, less `mean`, spread evenly from its first sample to its last
// (overlapping where they must), each zero-padded to `transformLength`. Empty when FFTW
// cannot plan it, when n < length, or when `stop` (asked before each segment) says so.
std::vector<double> welchPowerSum(const float* x, std::size_t n, double mean, std::size_t length,
                                  std::size_t transformLength, std::size_t segments,
                                  const std::function<bool()>& stop = {});

}  // namespace veltrano
