// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe's reading: direction and speed of the bands for sharp, flat and in-tune input,
// from the window alone and from the phase turned since the previous reading.
#include "scope/strobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// `count` samples of a sine at hz starting at sample `first` of a capture at `rate`.
std::vector<float> tone(double hz, double rate, std::uint64_t first, std::size_t count, double amplitude = 0.5,
                        double phase = 0.3) {
    std::vector<float> x(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(first + k) / rate;
        x[k] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * t + phase));
    }
    return x;
}

StrobeReading readAt(double hz, double rate, std::uint64_t first, double reference, const StrobeReading& previous = {}) {
    const std::size_t n = strobeWindowSamples(static_cast<std::uint64_t>(rate));
    const std::vector<float> x = tone(hz, rate, first, n);
    return readStrobe(x.data(), x.size(), first, rate, reference, previous);
}

TEST(Strobe, DriftHasTheSignAndSpeedOfTheDifference) {
    const struct {
        double input;
        double rate;
        double expectedDrift;
    } cases[] = {
        {440.5, 48000, +0.5}, {439.5, 48000, -0.5}, {440.0, 48000, 0.0},
        {443.0, 44100, +3.0}, {436.0, 96000, -4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " Hz at " << c.rate);
        // The window's halves alone.
        const StrobeReading first = readAt(c.input, c.rate, 12345, 440.0);
        ASSERT_TRUE(first.valid);
        EXPECT_NEAR(first.drift, c.expectedDrift, 0.05);
        // The window's passband is narrow: a few hertz off it reads a little weaker.
        EXPECT_NEAR(first.level, 0.5, std::abs(c.expectedDrift) <= 0.5 ? 0.01 : 0.2);
        // A quarter of a second later, the phase has turned by drift x 0.25 cycles.
        const auto later = static_cast<std::uint64_t>(12345 + c.rate / 4);
        const StrobeReading second = readAt(c.input, c.rate, later, 440.0, first);
        ASSERT_TRUE(second.valid);
        EXPECT_NEAR(second.drift, c.expectedDrift, 0.002);
        const double turned = second.phase - first.phase;
        EXPECT_NEAR(turned - std::floor(turned + 0.5), std::remainder(c.expectedDrift * 0.25, 1.0), 0.002);
    }
}

// The phase belongs to the capture's clock: an in-tune input read an hour into the capture
// shows the same phase as at its start, so the bands stand still however long it runs.
TEST(Strobe, InTuneStandsStillFarIntoACapture) {
    const double rate = 48000;
    const StrobeReading early = readAt(440.0, rate, 1000, 440.0);
    const StrobeReading late = readAt(440.0, rate, 3600ULL * 48000, 440.0);
    ASSERT_TRUE(early.valid && late.valid);
    const double moved = late.phase - early.phase;
    EXPECT_NEAR(moved - std::floor(moved + 0.5), 0.0, 1e-3);
}

// Row k demodulates at k times the reference: a sharp fundamental turns partial k k times as
// fast, which the view divides by k bands, so every row runs at one speed.
TEST(Strobe, PartialRowsTurnInProportion) {
    const double rate = 48000;
    const std::size_t n = strobeWindowSamples(48000);
    std::vector<float> x = tone(440.5, rate, 0, n);
    const std::vector<float> second = tone(881.0, rate, 0, n, 0.25);
    for (std::size_t k = 0; k < n; ++k) x[k] += second[k];
    for (const int partial : {1, 2}) {
        SCOPED_TRACE(partial);
        const StrobeReading r = readStrobe(x.data(), n, 0, rate, 440.0 * partial, {});
        ASSERT_TRUE(r.valid);
        EXPECT_NEAR(r.drift, 0.5 * partial, 0.05);
        EXPECT_NEAR(r.level, partial == 1 ? 0.5 : 0.25, 0.01);
    }
}

TEST(Strobe, NothingToReadIsInvalid) {
    const std::vector<float> silence(8192, 0.0f);
    const std::vector<float> x = tone(440.0, 48000, 0, 8192);
    EXPECT_FALSE(readStrobe(silence.data(), silence.size(), 0, 48000, 440.0, {}).valid);
    EXPECT_FALSE(readStrobe(x.data(), 8, 0, 48000, 440.0, {}).valid) << "too few samples";
    EXPECT_FALSE(readStrobe(x.data(), x.size(), 0, 48000, 0.0, {}).valid) << "no reference";
    EXPECT_FALSE(readStrobe(x.data(), x.size(), 0, 48000, 24000.0, {}).valid) << "reference at half the rate";
}

TEST(Strobe, DriftText) {
    EXPECT_EQ(strobeDriftText(0.5, 440.0), "+0.50 cicli/s (+1.97 cent)");
    EXPECT_EQ(strobeDriftText(-0.5, 440.0), "-0.50 cicli/s (-1.97 cent)");
}

}  // namespace
}  // namespace veltrano
