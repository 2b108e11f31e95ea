// SPDX-License-Identifier: GPL-3.0-or-later
// The card's clock figures: the returning tone against the locked one (with noise, after the
// output's start, and missing), the output's frames against the system clock, and the texts.
#include "measure/clock_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint64_t kRate = 48000;

// `seconds` of a tone at `hz` with white noise `snrDb` below it, as the input records it.
std::vector<float> toneWithNoise(double hz, double seconds, double snrDb, std::uint32_t seed) {
    std::mt19937 random(seed);
    const double amplitude = 0.5;
    const double noise = amplitude / std::sqrt(2.0) * std::pow(10.0, -snrDb / 20.0);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / kRate + 0.3) + gauss(random));
    }
    return out;
}

TEST(CardCalibration, ReadsTheReturningToneInPpm) {
    struct Case {
        double ppm;
        double seconds;
        double snrDb;
    };
    const Case cases[] = {{50.0, 10.5, 20.0}, {-35.0, 3.5, 20.0}, {0.0, 10.5, 40.0}, {50.0, 2.0, 10.0}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppm) + " ppm, " + std::to_string(c.seconds) + " s, " + std::to_string(c.snrDb) + " dB");
        const std::vector<float> capture = toneWithNoise(432.0 * (1.0 + c.ppm * 1e-6), c.seconds, c.snrDb, seed++);
        const ClockFigure figure = inputOverOutput(capture, kRate, 432.0);
        ASSERT_TRUE(figure.measured) << figure.message;
        EXPECT_NEAR(figure.ppm, c.ppm, 2.0);
        // The uncertainty is the measurement's own: honest, and not swollen past the bound.
        EXPECT_GT(figure.uncertainty, 0.0);
        EXPECT_LT(figure.uncertainty, 2.0);
        EXPECT_LT(std::fabs(figure.ppm - c.ppm), 5.0 * figure.uncertainty);
    }
}

// The output takes a moment to sound: what came in before it (here a much louder tone a
// little off, which would pull the figure) is not measured.
TEST(CardCalibration, SkipsTheOutputsStart) {
    std::vector<float> capture = toneWithNoise(432.0 * (1.0 + 500e-6), kCalibrationSkipSeconds, 60.0, 7);
    for (float& x : capture) x *= 1.9f;
    const std::vector<float> tone = toneWithNoise(432.0 * (1.0 + 50e-6), 3.0, 30.0, 8);
    capture.insert(capture.end(), tone.begin(), tone.end());
    const ClockFigure skipped = inputOverOutput(capture, kRate, 432.0);
    ASSERT_TRUE(skipped.measured) << skipped.message;
    EXPECT_NEAR(skipped.ppm, 50.0, 2.0);
    const ClockFigure whole = inputOverOutput(capture, kRate, 432.0, 0.0);
    EXPECT_FALSE(whole.measured && std::fabs(whole.ppm - 50.0) < 2.0) << whole.ppm;
}

TEST(CardCalibration, NoReturningToneSaysToConnectTheOutput) {
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0.0f, 0.01f);
    std::vector<float> noise(3 * kRate);
    for (float& x : noise) x = gauss(random);
    struct Case {
        const char* what;
        std::vector<float> capture;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(3 * kRate, 0.0f)},
        {"noise", noise},
        {"shorter than the skip", toneWithNoise(432.0, kCalibrationSkipSeconds * 0.9, 40.0, 4)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClockFigure figure = inputOverOutput(c.capture, kRate, 432.0);
        EXPECT_FALSE(figure.measured);
        EXPECT_EQ(figure.message, kNoReturnToneMessage);
        EXPECT_EQ(cardRatioText(figure, 10.0), kNoReturnToneMessage);
    }
    // A tone that is not the one played (another source on the input) is no figure either.
    const ClockFigure other = inputOverOutput(toneWithNoise(440.0, 3.0, 40.0, 5), kRate, 432.0);
    EXPECT_FALSE(other.measured);
    EXPECT_NE(other.message.find("non è quello suonato"), std::string::npos) << other.message;
}

// Readings as the sound thread takes them: a period's frames taken at once, seen up to one
// pump period late.
std::vector<ClockSample> periodReadings(double ppm, double seconds, double lateMs, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> late(0.0, lateMs * 1e-3);
    const double trueRate = kRate * (1.0 + ppm * 1e-6);
    std::vector<ClockSample> out;
    for (std::uint64_t frames = 0; static_cast<double>(frames) / trueRate < seconds; frames += 1024) {
        out.push_back({frames, 1234.5 + static_cast<double>(frames) / trueRate + late(random)});
    }
    return out;
}

TEST(OutputClock, SlopeOfFramesOverTheSystemClock) {
    struct Case {
        double ppm;
        double seconds;
        double lateMs;
    };
    const Case cases[] = {{12.3, 10.0, 5.0}, {-80.0, 60.0, 5.0}, {0.0, 10.0, 1.0}};
    std::uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppm) + " ppm over " + std::to_string(c.seconds) + " s");
        const std::vector<ClockSample> readings = periodReadings(c.ppm, c.seconds, c.lateMs, seed++);
        const ClockFigure figure = rateOverSystemClock(readings, kRate);
        ASSERT_TRUE(figure.measured);
        EXPECT_LT(std::fabs(figure.ppm - c.ppm), 5.0 * figure.uncertainty);
        // A lateness uniform over L, readings spread evenly over T: the slope's standard
        // error is L / sqrt(12) x sqrt(12 / N) / T.
        const double n = static_cast<double>(readings.size());
        const double expected = c.lateMs * 1e-3 / std::sqrt(12.0) * std::sqrt(12.0 / n) / c.seconds * 1e6;
        EXPECT_GT(figure.uncertainty, 0.7 * expected);
        EXPECT_LT(figure.uncertainty, 1.4 * expected);
    }
    // Exact readings: the slope itself, no spread.
    const ClockFigure exact = rateOverSystemClock(periodReadings(25.0, 5.0, 0.0, 1), kRate);
    EXPECT_NEAR(exact.ppm, 25.0, 1e-3);
    EXPECT_LT(exact.uncertainty, 1e-3);
}

TEST(OutputClock, TooFewReadingsGiveNoFigure) {
    EXPECT_FALSE(rateOverSystemClock({}, kRate).measured);
    EXPECT_FALSE(rateOverSystemClock({{0, 1.0}, {1024, 1.02}}, kRate).measured);
    EXPECT_FALSE(rateOverSystemClock({{0, 1.0}, {1024, 1.0}, {2048, 1.0}}, kRate).measured);
    EXPECT_TRUE(outputClockText(rateOverSystemClock({}, kRate)).empty());
}

TEST(ClockTexts, FigureWithAnUncertaintyThatNeverReadsLow) {
    struct Case {
        double ppm;
        double uncertainty;
        const char* text;
    };
    const Case cases[] = {
        {50.04, 0.17, "+50.0 ppm ± 0.2"},
        {-3.26, 0.1, "-3.3 ppm ± 0.1"},
        {-0.02, 0.0, "+0.0 ppm ± 0.1"},
        {12.3, 4.01, "+12.3 ppm ± 4.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ppmText(c.ppm, c.uncertainty), c.text);
    }
    EXPECT_EQ(cardRatioText(ClockFigure{true, 50.0, 0.2, {}}, 10.0), "Scheda: ingresso/uscita +50.0 ppm ± 0.2 (10 s)");
    EXPECT_EQ(outputClockText(ClockFigure{true, 12.3, 4.0, {}}),
              "Uscita: +12.3 ppm ± 4.0 rispetto all'orologio di sistema");
}

}  // namespace
}  // namespace veltrano
