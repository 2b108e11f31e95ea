// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's numbers: the peak bin of a tone and its level, Welch's averaging over a
// long trace, the live window's size, and the logarithmic axis with its ticks.
#include "scope/power_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

std::vector<float> sine(double hz, double rate, std::size_t count, double amplitude) {
    std::vector<float> x(count);
    for (std::size_t k = 0; k < count; ++k) x[k] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * k / rate));
    return x;
}

TEST(Spectrum, PeakBinSitsAtTheTone) {
    const struct {
        double hz;
        std::uint64_t rate;
    } cases[] = {{441.0, 48000}, {27.5, 44100}, {1000.0, 8000}, {12345.0, 96000}, {19000.0, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        const std::size_t size = liveSpectrumSize(c.rate);
        const std::vector<float> x = sine(c.hz, static_cast<double>(c.rate), size, 0.5);
        const Spectrum s = welchSpectrum(x.data(), x.size(), size, c.rate);
        ASSERT_EQ(s.db.size(), size / 2 + 1);
        const std::size_t peak = peakBin(s, kSpectrumLowHz, c.rate / 2.0);
        EXPECT_NEAR(s.binHz(peak), c.hz, s.binHz(1) / 2 + 1e-9);
        // Half full scale reads -6 dB, up to the Hann window's scalloping (1.42 dB).
        EXPECT_NEAR(s.db[peak], -6.02, 1.5);
    }
}

// A long trace is averaged over half-overlapping segments: noise settles to its level while
// the tone stays where it was; a short one is one segment of the power of two it holds.
TEST(Spectrum, WelchAveragesLongTracesAndShrinksForShortOnes) {
    const std::vector<float> x = sine(441.0, 48000, 48000 * 3, 0.25);
    const Spectrum s = welchSpectrum(x.data(), x.size(), 32768, 48000);
    EXPECT_EQ(s.segments, (x.size() - 32768) / 16384 + 1);
    EXPECT_NEAR(s.binHz(peakBin(s, 20, 24000)), 441.0, s.binHz(1));

    const Spectrum shortOne = welchSpectrum(x.data(), 5000, 32768, 48000);
    EXPECT_EQ(shortOne.size, 4096u);
    EXPECT_EQ(shortOne.segments, 1u);

    EXPECT_TRUE(welchSpectrum(x.data(), 8, 32768, 48000).empty());
    EXPECT_TRUE(welchSpectrum(x.data(), x.size(), 32768, 48000, [] { return true; }).empty()) << "stopped";
}

TEST(Spectrum, LiveWindowIsAPowerOfTwoOfHalfToOneSecond) {
    for (const std::uint64_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
        SCOPED_TRACE(rate);
        const std::size_t n = liveSpectrumSize(rate);
        EXPECT_EQ(n & (n - 1), 0u);
        EXPECT_GE(static_cast<double>(n), rate / 2.0);
        EXPECT_LT(static_cast<double>(n), static_cast<double>(rate));
    }
}

TEST(Spectrum, LogAxisPutsTwentyHertzAndHalfTheRateAtTheEdges) {
    for (const double rate : {8000.0, 44100.0, 48000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        const double high = rate / 2;
        EXPECT_DOUBLE_EQ(logAxisPosition(kSpectrumLowHz, kSpectrumLowHz, high), 0.0);
        EXPECT_DOUBLE_EQ(logAxisPosition(high, kSpectrumLowHz, high), 1.0);
        // Equal ratios are equal distances, and the mapping goes back.
        const double octave = logAxisPosition(880, kSpectrumLowHz, high) - logAxisPosition(440, kSpectrumLowHz, high);
        EXPECT_NEAR(logAxisPosition(200, kSpectrumLowHz, high) - logAxisPosition(100, kSpectrumLowHz, high), octave, 1e-12);
        EXPECT_NEAR(logAxisFrequency(logAxisPosition(1234.5, kSpectrumLowHz, high), kSpectrumLowHz, high), 1234.5, 1e-9);
    }
}

TEST(Spectrum, TicksAreTheLabelledOnesThatFit) {
    const struct {
        double high;
        std::string expected;
    } cases[] = {
        {4000, "20 50 100 200 500 1k 2k"},
        {22050, "20 50 100 200 500 1k 2k 5k 10k 20k"},
        {24000, "20 50 100 200 500 1k 2k 5k 10k 20k"},
        {96000, "20 50 100 200 500 1k 2k 5k 10k 20k 50k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        std::string labels;
        char text[16];
        for (const double hz : spectrumTicks(kSpectrumLowHz, c.high)) {
            labels += (labels.empty() ? "" : " ") + std::string(tickLabel(hz, text));
        }
        EXPECT_EQ(labels, c.expected);
    }
}

}  // namespace
}  // namespace veltrano
