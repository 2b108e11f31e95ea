// SPDX-License-Identifier: GPL-3.0-or-later
// The capture's frequency estimate: the bin of largest power within 20..4000 Hz.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <random>
#include <vector>

#include "measure/frequency_estimate.h"

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<float> sine(double hz, std::uint64_t rate, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(std::sin(kTwoPi * hz * i / rate));
    return v;
}

TEST(FrequencyEstimate, PicksTheStrongestBinInTheBand) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        std::uint64_t rate;
        double expected;
    };
    // Each expectation is a bin index times rate/2048. At 48000 a bin is 23.4375 Hz, so 440 Hz
    // peaks in bin 19 (445.3125). Silence has no power anywhere and keeps bin 1. The top of the
    // band there is bin 170, so 6000 Hz (bin 256) gives 170 × 23.4375. A tone in bin 4 at 8000
    // leaks through the window into bin 5. Fewer than 2048 samples, or a zero rate, give 0.
    const Case cases[] = {
        {"440 Hz sine", sine(440.0, 48000, 4800), 48000, 445.3125},
        {"silence", std::vector<float>(2048, 0.0f), 48000, 23.4375},
        {"too short", sine(440.0, 48000, 2047), 48000, 0.0},
        {"no rate", sine(440.0, 48000, 4096), 0, 0.0},
        // At 8000 Hz the band is bins 5..1024 of 3.90625 Hz.
        {"8000: top of band", sine(1021 * 3.90625, 8000, 2048), 8000, 1021 * 3.90625},
        {"8000: below band", sine(4 * 3.90625, 8000, 2048), 8000, 5 * 3.90625},
        {"above band at 48000", sine(6000.0, 48000, 2048), 48000, 170 * 23.4375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact equality holds because 23.4375 and 3.90625 are binary fractions, so every expected
        // product is exact in double.
        EXPECT_EQ(estimateFrequency(c.samples, c.rate), c.expected);
    }
}

// One sample that is neither NaN nor infinite is enough. An empty buffer has none, and a zero is
// finite, so silence counts.
TEST(FrequencyEstimate, AFileOfNonNumbersHasNoFiniteSample) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> samples;
        bool finite;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"NaN only", std::vector<float>(4096, nan), false},
        {"NaN and infinities", {nan, inf, -inf, nan}, false},
        {"one number at the end", {nan, inf, 0.0f}, true},
        {"silence", std::vector<float>(8, 0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(anyFiniteSample(c.samples), c.finite);
    }
}

// 10000 samples of 300 Hz come first and 2048 of 1000 Hz last. 1000 / 23.4375 ≈ 42.7, so the peak
// is bin 43.
TEST(FrequencyEstimate, ReadsOnlyTheLast2048Samples) {
    std::vector<float> samples = sine(1000.0, 48000, 2048);
    const std::vector<float> head = sine(300.0, 48000, 10000);
    samples.insert(samples.begin(), head.begin(), head.end());
    EXPECT_EQ(estimateFrequency(samples, 48000), 43 * 23.4375);
}

// The transform written out term by term, window inside the loop.
double referenceEstimate(const std::vector<float>& x, std::uint64_t rate) {
    // The window is x[n−2048 .. n−1], so x must hold at least 2048 samples.
    const std::size_t n = x.size();
    const double r = static_cast<double>(rate);
    // The 20 Hz floor in bins of rate/2048 (20 × 2048 = 40960), truncated. At 48000 it is 0 and is
    // raised to 1, so bin 0 never counts.
    std::uint64_t kLow = static_cast<std::uint64_t>(40960.0 / r);
    if (kLow < 1) kLow = 1;
    // The 4000 Hz ceiling in bins (4000 × 2048 = 8192000), truncated and capped at 1024, the
    // half-rate bin: 170 at 48000, 1024 at 8000, 21 at 384000.
    std::uint64_t kHigh = static_cast<std::uint64_t>(8192000.0 / r);
    if (kHigh > 1024) kHigh = 1024;
    double best = 0.0;
    // Only a strictly larger power replaces the choice, so ties keep the lower bin and an all-zero
    // window returns bin 1.
    std::uint64_t bin = 1;
    for (std::uint64_t k = kLow; k <= kHigh; ++k) {
        double re = 0.0;
        double im = 0.0;
        // This is −2πk/2048; ldexp(1, −11) is exactly 1/2048.
        const double c = static_cast<double>(k) * (-kTwoPi) * std::ldexp(1.0, -11);
        for (std::size_t j = 0; j < 2048; ++j) {
            // Hann window over 2047 intervals, zero at j = 0 and at j = 2047.
            const double w = 0.5 * (1.0 - std::cos(static_cast<double>(j) * kTwoPi / 2047.0));
            const double v = w * static_cast<double>(x[n - 2048 + j]);
            const double a = static_cast<double>(j) * c;
            re += std::cos(a) * v;
            im += std::sin(a) * v;
        }
        // Squared magnitude; the square root is not needed because powers are only compared.
        const double power = im * im + re * re;
        if (power > best) {
            best = power;
            bin = k;
        }
    }
    // Bin centre in Hz: bin × rate / 2048.
    return static_cast<double>(bin) * r * std::ldexp(1.0, -11);
}

// Seed 7 makes the noise repeatable. Lengths 2048, 2148 and 2248 check that only the tail is read.
// The rates move the band from bins 1..21 at 384000 to 5..1024 at 8000.
TEST(FrequencyEstimate, SameBinAsTheTermByTermTransform) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::uint64_t rates[] = {48000, 44100, 8000, 384000, 11025};
    for (std::uint64_t rate : rates) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<float> x(2048 + 100 * trial);
            for (float& s : x) s = noise(rng);
            SCOPED_TRACE(std::to_string(rate) + " trial " + std::to_string(trial));
            EXPECT_EQ(estimateFrequency(x, rate), referenceEstimate(x, rate));
        }
    }
}

}  // namespace
}  // namespace veltrano
