// SPDX-License-Identifier: GPL-3.0-or-later
// Dominant frequency of a capture: a Hann-windowed DFT over its last 2048 samples,
// evaluated bin by bin over 20..4000 Hz. The window and the windowed samples are the same
// for every bin, so they are computed once; each bin's sums keep their order, so the
// chosen bin does not depend on how the loop is arranged.
#include <array>
#include <cmath>

#include "measure/frequency_estimate.h"

namespace veltrano {

namespace {

constexpr std::size_t kWindowLength = 2048;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInverseWindow = 1.0 / 2048.0;  // 2^-11
constexpr std::uint64_t kMaxBin = 1024;

}  // namespace

double estimateFrequency(const std::vector<float>& captured, std::uint64_t sampleRate) {
    const std::size_t n = captured.size();
    // A rate of 0 has no bins at all (and 40960 / 0 has no integer value).
    if (n < kWindowLength || sampleRate == 0) return 0.0;
    const double r = static_cast<double>(sampleRate);

    std::uint64_t kLow = static_cast<std::uint64_t>(40960.0 / r);
    if (kLow < 1) kLow = 1;
    std::uint64_t kHigh = static_cast<std::uint64_t>(8192000.0 / r);
    if (kHigh > kMaxBin) kHigh = kMaxBin;

    std::array<double, kWindowLength> windowed;
    const float* tail = captured.data() + (n - kWindowLength);
    for (std::size_t j = 0; j < kWindowLength; ++j) {
        const double w = 0.5 * (1.0 - std::cos(static_cast<double>(j) * kTwoPi / 2047.0));
        windowed[j] = w * static_cast<double>(tail[j]);
    }

    double bestPower = 0.0;
    std::uint64_t bestBin = 1;
    for (std::uint64_t k = kLow; k <= kHigh; ++k) {
        double re = 0.0;
        double im = 0.0;
        const double c = static_cast<double>(k) * -kTwoPi * kInverseWindow;
        for (std::size_t j = 0; j < kWindowLength; ++j) {
            const double a = static_cast<double>(j) * c;
            re += std::cos(a) * windowed[j];
            im += std::sin(a) * windowed[j];
        }
        const double power = im * im + re * re;
        if (power > bestPower) {
            bestPower = power;
            bestBin = k;
        }
    }
    return static_cast<double>(bestBin) * r * kInverseWindow;
}

bool anyFiniteSample(const std::vector<float>& samples) {
    for (const float x : samples) {
        if (std::isfinite(x)) return true;
    }
    return false;
}

}  // namespace veltrano
