// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's numbers: the peak bin of a tone and its level, Welch's averaging over a
// long trace, the live window's size, and the logarithmic axis with its ticks.
#include "scope/power_density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

// The zoom draws ±50 cent around 440 Hz from about 17 bins: between them the curve passes
// through every bin and has no kink at one (a polyline of the bins would turn sharply at the
// peak), and between the two bins of a tone it rises only a little above them.
TEST(Spectrum, LevelBetweenBinsIsASmoothCurveThroughThem) {
    const std::uint64_t rate = 48000;
    const std::size_t size = liveSpectrumSize(rate);
    const double hz = 440.0 + 0.5 * 48000.0 / static_cast<double>(size);  // half way between two bins
    const std::vector<float> x = sine(hz, static_cast<double>(rate), size, 0.5);
    const Spectrum s = welchSpectrum(x.data(), x.size(), size, rate);
    const std::size_t peak = peakBin(s, 400.0, 480.0);
    const double bin = s.binHz(1);
    float highest = kSpectrumFloorDb;
    for (std::size_t b = peak - 8; b <= peak + 8; ++b) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(spectrumDbAt(s, s.binHz(b)), s.db[b], 1e-3);
        const double e = bin * 1e-4;
        const double left = (spectrumDbAt(s, s.binHz(b)) - spectrumDbAt(s, s.binHz(b) - e)) / e;
        const double right = (spectrumDbAt(s, s.binHz(b) + e) - spectrumDbAt(s, s.binHz(b))) / e;
        EXPECT_NEAR(left, right, 0.01 * (std::abs(left) + std::abs(right)) + 1e-3);
        for (int k = 0; k < 10; ++k) highest = std::max(highest, spectrumDbAt(s, s.binHz(b) + bin * k / 10.0));
    }
    const float bins = std::max(s.db[peak], s.db[peak + 1]);
    EXPECT_GE(highest, bins);
    EXPECT_LT(highest, bins + 0.5f);
}

// A long trace is averaged over segments that reach its last sample with at least half
// overlap: the noise's bins settle about its level (6 s^2 / size for white noise of deviation
// s, on the scale where a sine reads its amplitude) and scatter far less than in one segment,
// while the tone stays where it was; a short trace is one segment of the power of two it holds.
TEST(Spectrum, WelchSettlesNoiseToItsLevelAndShrinksForShortTraces) {
    constexpr double kDeviation = 0.01;
    constexpr std::size_t kSize = 32768;
    std::vector<float> x = sine(441.0, 48000, 48000 * 3, 0.25);
    std::mt19937 random(27);
    std::normal_distribution<double> noise(0.0, kDeviation);
    for (float& v : x) v += static_cast<float>(noise(random));

    const Spectrum s = welchSpectrum(x.data(), x.size(), kSize, 48000);
    EXPECT_EQ(s.segments, (x.size() - kSize + kSize / 2 - 1) / (kSize / 2) + 1);
    EXPECT_NEAR(s.binHz(peakBin(s, 20, 24000)), 441.0, s.binHz(1));
    const Spectrum one = welchSpectrum(x.data(), kSize, kSize, 48000);
    ASSERT_EQ(one.segments, 1u);

    // The bins from 2 kHz to 20 kHz hold noise alone: their mean power and their scatter in dB.
    struct Floor {
        double meanDb;
        double scatterDb;
    };
    auto floorOf = [](const Spectrum& spectrum) {
        double power = 0.0, db = 0.0, db2 = 0.0;
        std::size_t count = 0;
        for (std::size_t b = 0; b < spectrum.db.size(); ++b) {
            if (spectrum.binHz(b) < 2000.0 || spectrum.binHz(b) > 20000.0) continue;
            power += std::pow(10.0, spectrum.db[b] / 10.0);
            db += spectrum.db[b];
            db2 += static_cast<double>(spectrum.db[b]) * spectrum.db[b];
            ++count;
        }
        const double meanDb = db / static_cast<double>(count);
        return Floor{10.0 * std::log10(power / static_cast<double>(count)),
                     std::sqrt(db2 / static_cast<double>(count) - meanDb * meanDb)};
    };
    const double expectedDb = 10.0 * std::log10(6.0 * kDeviation * kDeviation / kSize);
    const Floor averaged = floorOf(s);
    const Floor single = floorOf(one);
    EXPECT_NEAR(averaged.meanDb, expectedDb, 0.5);
    EXPECT_NEAR(single.meanDb, expectedDb, 0.5);
    // One periodogram's bins scatter by 5.6 dB; eight averaged ones by well under half that.
    EXPECT_GT(single.scatterDb, 4.5);
    EXPECT_LT(averaged.scatterDb, 0.5 * single.scatterDb);

    const Spectrum shortOne = welchSpectrum(x.data(), 5000, kSize, 48000);
    EXPECT_EQ(shortOne.size, 4096u);
    EXPECT_EQ(shortOne.segments, 1u);

    EXPECT_TRUE(welchSpectrum(x.data(), 8, kSize, 48000).empty());
    EXPECT_TRUE(welchSpectrum(x.data(), x.size(), kSize, 48000, [] { return true; }).empty()) << "stopped";
}

// The segments reach the trace's last sample, so a tone in its last 900 samples shows, if
// faintly under the window's end; a non-finite sample counts as silence instead of spoiling its segment.
TEST(Spectrum, SegmentsReachTheEndAndSkipNonFiniteSamples) {
    constexpr std::size_t kSize = 4096;
    std::vector<float> x(10 * kSize + 3000, 0.0f);
    const std::vector<float> tail = sine(1000.0, 48000, 900, 0.5);
    std::copy(tail.begin(), tail.end(), x.end() - 900);
    x[5] = std::numeric_limits<float>::quiet_NaN();
    x[kSize * 5] = std::numeric_limits<float>::infinity();
    const Spectrum s = welchSpectrum(x.data(), x.size(), kSize, 48000);
    for (const float db : s.db) ASSERT_TRUE(std::isfinite(db));
    EXPECT_NEAR(s.binHz(peakBin(s, 20, 24000)), 1000.0, s.binHz(1));
    EXPECT_GT(s.db[peakBin(s, 20, 24000)], -60.0f);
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
