// SPDX-License-Identifier: GPL-3.0-or-later
// The fine measurement on synthetic traces: exact tones, noise, a weaker second tone, an
// offset, gaps of non-finite samples, and the traces that must give a reason instead of a
// number, phantom tones of steps, clicks and drifts among them.
#include "measure/fine_frequency.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Tone {
    double hz, amplitude, phase;
};

std::vector<float> synth(std::size_t n, double rate, const std::vector<Tone>& tones, double offset = 0.0,
                         double noise = 0.0, unsigned seed = 1) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = offset;
        for (const Tone& t : tones) v += t.amplitude * std::sin(kTwoPi * t.hz * static_cast<double>(i) / rate + t.phase);
        if (noise > 0.0) v += gauss(rng);
        x[i] = static_cast<float>(v);
    }
    return x;
}

TEST(FineFrequency, CleanTonesAcrossTheBand) {
    struct Case {
        double hz, rate, seconds;
    };
    const Case cases[] = {
        {440.0, 48000, 1},  {97.3, 48000, 1},    {1000.0, 48000, 0.5}, {21.5, 48000, 2},  {21599.0, 48000, 1},
        {12345.678, 44100, 1}, {3000.25, 8000, 1}, {432.0, 48000, 0.05}, {17777.7, 96000, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.rate));
        const auto n = static_cast<std::size_t>(c.rate * c.seconds);
        const FineEstimate e = measureFineFrequency(synth(n, c.rate, {{c.hz, 0.5, 0.3}}), static_cast<std::uint64_t>(c.rate));
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_NEAR(e.frequency, c.hz, 1e-4);
        EXPECT_GT(e.uncertainty, 0.0);
        // The uncertainty describes the error: the float rounding of the trace is the noise.
        EXPECT_LT(std::fabs(e.frequency - c.hz), 10.0 * e.uncertainty + 1e-9);
    }
}

TEST(FineFrequency, ConcurrentMeasurementsEqualTheSingleThreadedOnes) {
    // Lengths that plan different transforms: prime-ish whole ones padded to fast lengths,
    // and long traces measured by segments. Every call plans and destroys its own.
    const std::vector<std::vector<float>> traces = {
        synth(1009, 48000, {{440.0, 0.5, 0.3}}),          synth(4801, 44100, {{1234.5, 0.4, 1.0}}, 0.0, 0.01, 2),
        synth(30011, 48000, {{97.3, 0.5, 2.0}}),          synth(65536, 8000, {{3000.25, 0.3, 0.1}}),
        synth(100003, 96000, {{17777.7, 0.5, 0.7}}, 0.1), synth(22050, 22050, {{50.0, 0.5, 0.0}}, 0.0, 0.05, 3),
    };
    const std::uint64_t rates[] = {48000, 44100, 48000, 8000, 96000, 22050};
    std::vector<FineEstimate> alone;
    for (std::size_t i = 0; i < traces.size(); ++i) alone.push_back(measureFineFrequency(traces[i], rates[i]));

    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    std::vector<std::vector<FineEstimate>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts at another trace, so different plans are made at once.
            for (int r = 0; r < kRounds; ++r) {
                for (std::size_t k = 0; k < traces.size(); ++k) {
                    const std::size_t i = (k + static_cast<std::size_t>(t)) % traces.size();
                    seen[static_cast<std::size_t>(t)].push_back(measureFineFrequency(traces[i], rates[i]));
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[static_cast<std::size_t>(t)].size(), kRounds * traces.size());
        for (std::size_t j = 0; j < seen[static_cast<std::size_t>(t)].size(); ++j) {
            const std::size_t i = (j % traces.size() + static_cast<std::size_t>(t)) % traces.size();
            const FineEstimate& e = seen[static_cast<std::size_t>(t)][j];
            SCOPED_TRACE("thread " + std::to_string(t) + ", trace " + std::to_string(i));
            ASSERT_TRUE(alone[i].measured()) << alone[i].message;
            ASSERT_EQ(e.status, alone[i].status);
            ASSERT_EQ(e.frequency, alone[i].frequency);
            ASSERT_EQ(e.uncertainty, alone[i].uncertainty);
        }
    }
}

TEST(FineFrequency, NoisyTonesStayWithinTheirUncertainty) {
    struct Case {
        double hz, noise;
    };
    const Case cases[] = {{440.0, 0.05}, {97.3, 0.35}, {5000.5, 0.7}, {14000.1, 0.2}};
    unsigned seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz, noise " + std::to_string(c.noise));
        const FineEstimate e = measureFineFrequency(synth(48000, 48000, {{c.hz, 0.5, 1.0}}, 0.0, c.noise, ++seed), 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        // The bound for these SNRs over one second: 1e-4 .. 4e-3 Hz.
        const double bound = 48000 / kTwoPi * std::sqrt(12.0 / (0.125 / (c.noise * c.noise) * 48000.0 * (48000.0 * 48000.0 - 1)));
        EXPECT_NEAR(e.uncertainty, bound, 0.2 * bound);
        EXPECT_LT(std::fabs(e.frequency - c.hz), 5.0 * e.uncertainty);
    }
}

TEST(FineFrequency, TheStrongerOfTwoTonesWins) {
    const FineEstimate high = measureFineFrequency(synth(48000, 48000, {{1000.0, 0.3, 0}, {3210.5, 0.6, 1}}), 48000);
    ASSERT_TRUE(high.measured());
    EXPECT_NEAR(high.frequency, 3210.5, 1e-3);
    const FineEstimate low = measureFineFrequency(synth(48000, 48000, {{1000.0, 0.6, 0}, {3210.5, 0.3, 1}}), 48000);
    ASSERT_TRUE(low.measured());
    EXPECT_NEAR(low.frequency, 1000.0, 1e-3);
}

TEST(FineFrequency, AnOffsetDoesNotMoveTheTone) {
    const FineEstimate e = measureFineFrequency(synth(24000, 48000, {{60.0, 0.1, 0.5}}, 0.6), 48000);
    ASSERT_TRUE(e.measured()) << e.message;
    EXPECT_NEAR(e.frequency, 60.0, 1e-4);
}

// Shapes that are no tone, the trace's own length and rate apart.
std::vector<float> shape(std::size_t n, float (*at)(double t)) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = at(static_cast<double>(i) / static_cast<double>(n));
    return x;
}

std::vector<float> click(std::size_t n, std::size_t at) {
    std::vector<float> x(n, 0.0f);
    x[at] = 1.0f;
    return x;
}

// A tone the window sees clean, in noise of standard deviation `loud` that fills either the
// trace's first and last 5% (where the window hides it, not the fit) or, with the same
// power, the whole trace.
std::vector<float> toneInNoise(double loud, bool atTheEnds) {
    std::vector<float> x = synth(48000, 48000, {{440.0, 0.1, 0.0}});
    std::mt19937_64 rng(1);
    std::normal_distribution<double> gauss(0.0, atTheEnds ? loud : loud * std::sqrt(0.1));
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!atTheEnds || i < 2400 || i >= 45600) x[i] += static_cast<float>(gauss(rng));
    }
    return x;
}

// Each of these once gave a frequency, or "fuori banda" for a tone that is not there.
TEST(FineFrequency, WhatIsNotAToneIsNoTone) {
    struct Case {
        const char* what;
        std::vector<float> trace;
    };
    const Case cases[] = {
        {"step, 0.1 s", shape(4800, [](double t) { return t < 0.5 ? 0.0f : 1.0f; })},
        {"step near the start, 1 s", shape(48000, [](double t) { return t < 0.01 ? -0.3f : 0.2f; })},
        {"step, 3 s", shape(144000, [](double t) { return t < 0.7 ? 0.0f : 1.0f; })},
        {"ramp, 200 samples", shape(200, [](double t) { return static_cast<float>(2.0 * t - 1.0); })},
        {"ramp, 1 s", shape(48000, [](double t) { return static_cast<float>(0.5 * t); })},
        {"ramp of 200 samples to a level",
         shape(1000, [](double t) { return t < 0.25 ? 0.0f : t < 0.45 ? static_cast<float>((t - 0.25) / 0.2) : 1.0f; })},
        {"click in the middle", click(4800, 2400)},
        {"click at the first sample", click(4800, 0)},
        {"click at the last sample", click(48000, 47999)},
        {"fast decay", shape(48000, [](double t) { return static_cast<float>(std::exp(-t / 0.01)); })},
        {"slow decay", shape(4800, [](double t) { return static_cast<float>(std::exp(-t / 0.3)); })},
        {"pulse", shape(4800, [](double t) { return t >= 0.3 && t < 0.4 ? 1.0f : 0.0f; })},
        {"white noise, 256 samples", synth(256, 48000, {}, 0.0, 0.5, 1)},
        {"white noise, 0.1 s", synth(4800, 48000, {}, 0.0, 0.5, 2)},
        {"white noise and an offset, 1 s", synth(48000, 48000, {}, 0.3, 0.1, 3)},
        {"white noise, 3 s", synth(144000, 48000, {}, 0.0, 0.2, 4)},
        {"white noise, 20 s", synth(960000, 48000, {}, 0.0, 0.2, 5)},
        {"a click in 20 s of white noise", [] {
             std::vector<float> x = synth(960000, 48000, {}, 0.0, 0.01, 6);
             x[500000] = 1.0f;
             return x;
         }()},
        {"a weak tone under loud noise at the ends", toneInNoise(10.0, true)},
        {"the same noise all along", toneInNoise(10.0, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FineEstimate e = measureFineFrequency(c.trace, 48000);
        EXPECT_EQ(e.status, FineStatus::NoTone) << fineEstimateText(e);
        EXPECT_EQ(fineEstimateText(e), "Stima fine: Nessun tono rilevato");
    }
}

// The tests that refuse phantoms keep real tones: deep in noise, on an offset, dying away,
// or under noise at the trace's ends that leaves them clear.
TEST(FineFrequency, RealTonesAreStillFound) {
    struct Case {
        const char* what;
        std::vector<float> trace;
        double hz;
        double slack;  // Hz beyond three uncertainties: a dying tone is not the model, and the fit
                       // stops short of it
    };
    // -10 dB: amplitude 0.5 (power 0.125) in noise of variance 1.25.
    const double tenDbDown = std::sqrt(1.25);
    std::vector<float> dying = synth(96000, 48000, {{523.25, 0.8, 0.4}}, 0.0, 0.001, 5);
    for (std::size_t i = 0; i < dying.size(); ++i) dying[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / 9600.0));
    const Case cases[] = {
        {"-10 dB, 1 s", synth(48000, 48000, {{440.0, 0.5, 0.2}}, 0.0, tenDbDown, 11), 440.0, 0.0},
        {"-10 dB, low, 1 s", synth(48000, 48000, {{61.7, 0.5, 0.2}}, 0.0, tenDbDown, 12), 61.7, 0.0},
        {"-10 dB, 0.1 s", synth(4800, 48000, {{1000.0, 0.5, 1.2}}, 0.0, tenDbDown, 13), 1000.0, 0.0},
        {"-10 dB, 3 s", synth(144000, 48000, {{5000.5, 0.5, 2.0}}, 0.0, tenDbDown, 14), 5000.5, 0.0},
        {"-10 dB on an offset", synth(48000, 48000, {{440.0, 0.5, 0.2}}, 1.5, tenDbDown, 15), 440.0, 0.0},
        {"clean on a large offset", synth(48000, 48000, {{97.3, 0.05, 0.0}}, -2.0, 0.0001, 16), 97.3, 0.0},
        {"dying away in 0.2 s", dying, 523.25, 0.25},
        {"under milder noise at the ends", toneInNoise(1.0, true), 440.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FineEstimate e = measureFineFrequency(c.trace, 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_LT(std::fabs(e.frequency - c.hz), 3.0 * e.uncertainty + c.slack) << e.frequency << " \u00b1 " << e.uncertainty;
    }
}

// A tone in only part of a long trace is diluted by the rest in any transform of the whole:
// it is measured in the stretch where it stands out, and the warning says where.
TEST(FineFrequency, AToneInPartOfALongTraceIsMeasuredWhereItStandsOut) {
    struct Case {
        const char* what;
        std::size_t first, length;  // of the tone, in samples
        double noise;
    };
    // -25 dB and -20 dB: amplitude 0.5 (power 0.125) in noise 10^2.5 and 10^2 times stronger.
    const Case cases[] = {
        {"-25 dB in the first 1.37 s of 20 s", 0, 65536, std::sqrt(0.125 * std::pow(10.0, 2.5))},
        {"-25 dB for 1.37 s from 13.1 s", 628000, 65536, std::sqrt(0.125 * std::pow(10.0, 2.5))},
        {"-20 dB for 2 s in the middle of 20 s", 400000, 96000, std::sqrt(12.5)},
    };
    const std::string lead = "Attenzione: tono misurato solo tra ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x = synth(960000, 48000, {}, 0.0, c.noise, 41);
        const std::vector<float> tone = synth(c.first + c.length, 48000, {{440.3, 0.5, 0.2}});
        for (std::size_t i = c.first; i < c.first + c.length; ++i) x[i] += tone[i];
        const FineEstimate e = measureFineFrequency(x, 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_LT(std::fabs(e.frequency - 440.3), 3.0 * e.uncertainty) << e.frequency << " \u00b1 " << e.uncertainty;
        // "tra 8.87 s e 10.24 s": a stretch whose middle lies within the tone.
        ASSERT_EQ(e.warning.rfind(lead, 0), 0u) << e.warning;
        double from = 0.0;
        double to = 0.0;
        const char* text = e.warning.c_str() + lead.size();
        const char* end = e.warning.c_str() + e.warning.size();
        const char* next = std::from_chars(text, end, from).ptr;
        std::from_chars(next + std::string(" s e ").size(), end, to);
        const double middle = 0.5 * (from + to) * 48000.0;
        EXPECT_GE(middle, static_cast<double>(c.first)) << e.warning;
        EXPECT_LE(middle, static_cast<double>(c.first + c.length)) << e.warning;
    }
}

// NaN and infinite samples are gaps, not samples: the fit of the rest equals the clean
// trace's, and the text counts them.
TEST(FineFrequency, NonFiniteSamplesAreLeftOutAndCounted) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A little noise, so that the uncertainty is the noise's and not the float rounding's.
    const std::vector<float> clean = synth(48000, 48000, {{440.0, 0.5, 0.3}}, 0.0, 0.001, 3);
    const FineEstimate reference = measureFineFrequency(clean, 48000);
    ASSERT_TRUE(reference.measured()) << reference.message;
    EXPECT_EQ(reference.droppedSamples, 0u);
    using Gaps = std::vector<std::pair<std::size_t, float>>;  // where, and what stands there
    struct Case {
        const char* what;
        Gaps gaps;
        std::string note;
    };
    Gaps run;
    for (std::size_t i = 20000; i < 21000; ++i) run.emplace_back(i, i % 2 == 0 ? kNaN : -kInf);
    const Case cases[] = {
        {"a NaN and an infinity", {{1234, kNaN}, {40000, kInf}}, " (2 campioni non finiti scartati)"},
        {"minus infinity at the first sample", {{0, -kInf}}, " (1 campione non finito scartato)"},
        {"a run of them", run, " (1000 campioni non finiti scartati)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> trace = clean;
        for (const auto& [at, value] : c.gaps) trace[at] = value;
        const FineEstimate e = measureFineFrequency(trace, 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_EQ(e.droppedSamples, c.gaps.size());
        EXPECT_LT(std::fabs(e.frequency - reference.frequency), e.uncertainty);
        EXPECT_NEAR(e.uncertainty, reference.uncertainty, 0.05 * reference.uncertainty);
        FineEstimate uncounted = e;
        uncounted.droppedSamples = 0;
        EXPECT_EQ(fineEstimateText(e), fineEstimateText(uncounted) + c.note);
        // The figure that goes into the formula field carries no note.
        EXPECT_EQ(fineFrequencyDecimal(e), fineFrequencyDecimal(uncounted));
    }
}

TEST(FineFrequency, TracesWithoutAMeasurableToneSayWhy) {
    struct Case {
        const char* what;
        std::vector<float> trace;
        std::uint64_t rate;
        FineStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(48000, 0.0f), 48000, FineStatus::NoTone, "Stima fine: Nessun tono rilevato"},
        {"offset only", std::vector<float>(48000, 0.25f), 48000, FineStatus::NoTone, "Stima fine: Nessun tono rilevato"},
        {"noise only", synth(48000, 48000, {}, 0.0, 0.3), 48000, FineStatus::NoTone, "Stima fine: Nessun tono rilevato"},
        {"only NaN", std::vector<float>(48000, std::numeric_limits<float>::quiet_NaN()), 48000, FineStatus::NoTone,
         "Stima fine: Nessun tono rilevato"},
        {"ten samples", synth(10, 48000, {{440, 0.5, 0}}), 48000, FineStatus::NoTone, "Stima fine: Nessun tono rilevato"},
        {"rate zero", synth(4800, 48000, {{440, 0.5, 0}}), 0, FineStatus::NoTone, "Stima fine: Nessun tono rilevato"},
        {"above 0.45 rate", synth(48000, 48000, {{22000, 0.5, 0}}), 48000, FineStatus::OutOfBand,
         "Stima fine: Tono fuori banda"},
        {"below 20 Hz", synth(96000, 48000, {{12, 0.5, 0}}), 48000, FineStatus::OutOfBand, "Stima fine: Tono fuori banda"},
        {"loud hum under a tone", synth(96000, 48000, {{8, 0.8, 0}, {440, 0.1, 0}}), 48000, FineStatus::OutOfBand,
         "Stima fine: Tono fuori banda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FineEstimate e = measureFineFrequency(c.trace, c.rate);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(fineEstimateText(e), c.text);
        EXPECT_EQ(fineFrequencyDecimal(e), "");
    }
}

// The bound holds for white noise; where the residual near the tone is not white the
// uncertainty grows and a warning says why, and only there.
TEST(FineFrequency, AWarningOnlyWhereTheResidualIsNotWhiteNoise) {
    const auto sixteenBit = [](std::vector<float> x) {
        for (float& v : x) v = std::round(v * 32767.0f) / 32768.0f;
        return x;
    };
    struct Case {
        const char* what;
        std::vector<float> trace;
        double hz;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {"40 dB, 0.1 s", synth(4800, 48000, {{1234.5, 0.5, 0.3}}, 0.0, 0.005, 21), 1234.5, ""},
        {"0 dB, 1 s", synth(48000, 48000, {{440.0, 0.5, 0.3}}, 0.0, 0.5, 22), 440.0, ""},
        {"-10 dB, 5 s", synth(240000, 48000, {{97.3, 0.5, 0.3}}, 0.0, std::sqrt(1.25), 23), 97.3, ""},
        {"16-bit, noise above the step", sixteenBit(synth(48000, 48000, {{441.0, 0.5, 0.3}}, 0.0, 0.001, 24)), 441.0, ""},
        {"a second tone 0.5 Hz away at -6 dB", synth(48000, 48000, {{440.0, 0.5, 0.3}, {440.5, 0.25, 1.0}}, 0.0, 0.001, 25),
         440.0, kColouredResidualWarning},
        {"a second tone 20 Hz away at -6 dB", synth(48000, 48000, {{440.0, 0.5, 0.3}, {460.0, 0.25, 1.0}}, 0.0, 0.001, 26),
         440.0, kColouredResidualWarning},
        {"a 16-bit loop of 432 Hz", sixteenBit(synth(1000, 48000, {{432.0, 0.35, 0.0}})), 432.0, kQuantisedPeriodicWarning},
        {"two seconds of 16-bit 480 Hz", sixteenBit(synth(96000, 48000, {{480.0, 0.35, 0.0}})), 480.0, kQuantisedPeriodicWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FineEstimate e = measureFineFrequency(c.trace, 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_EQ(e.warning, c.warning);
        EXPECT_LT(std::fabs(e.frequency - c.hz), 3.0 * e.uncertainty) << e.frequency << " \u00b1 " << e.uncertainty;
    }
}

// A tuner names the fundamental of a sound whose higher partial is the stronger, and the
// measurement says which partial it fitted; a line too weak to be heard, or below the band,
// names nothing.
TEST(FineFrequency, TheFundamentalIsNamedOverAStrongerPartial) {
    struct Case {
        const char* what;
        std::vector<Tone> tones;
        double hz;
        int partial;
    };
    const Case cases[] = {
        {"second partial 8 dB up", {{220.0, 0.2, 0.3}, {440.0, 0.5, 1.0}, {660.0, 0.1, 0.2}}, 220.0, 2},
        {"third partial 20 dB up", {{110.0, 0.05, 0.3}, {220.0, 0.1, 0.1}, {330.0, 0.5, 1.0}}, 110.0, 3},
        {"eighth partial", {{55.0, 0.1, 0.3}, {440.0, 0.5, 1.0}}, 55.0, 8},
        {"fundamental 50 dB down", {{220.0, 0.0016, 0.3}, {440.0, 0.5, 1.0}}, 440.0, 1},
        {"no fundamental at all", {{440.0, 0.5, 1.0}, {660.0, 0.3, 0.2}}, 440.0, 1},
        {"a line at a third, below 20 Hz", {{15.0, 0.3, 0.3}, {45.0, 0.5, 1.0}}, 45.0, 1},
        {"an unrelated weaker tone", {{1000.0, 0.3, 0.0}, {3210.5, 0.6, 1.0}}, 3210.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FineEstimate e = measureFineFrequency(synth(96000, 48000, c.tones, 0.0, 0.001, 31), 48000);
        ASSERT_TRUE(e.measured()) << e.message;
        EXPECT_EQ(e.partial, c.partial);
        EXPECT_LT(std::fabs(e.frequency - c.hz), 3.0 * e.uncertainty) << e.frequency << " \u00b1 " << e.uncertainty;
    }
}

TEST(FineFrequency, TheStrongestOfSeveralEstimatesIsTheOneAboveItsNoise) {
    const auto measured = [](double snr) {
        FineEstimate e;
        e.status = FineStatus::Measured;
        e.snr = snr;
        return e;
    };
    const FineEstimate none;  // no tone
    struct Case {
        const char* what;
        std::vector<FineEstimate> estimates;
        std::size_t strongest;
    };
    const Case cases[] = {
        {"the mix cancelled", {none, measured(1e4), measured(2e4)}, 2},
        {"the mix strongest", {measured(3e4), measured(1e4), measured(2e4)}, 0},
        {"a tie keeps the first", {measured(1e4), measured(1e4), measured(1e4)}, 0},
        {"nothing measured", {none, none, none}, 0},
        {"one alone", {measured(5.0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strongestEstimate(c.estimates), c.strongest);
    }
}

// Two significant digits of the uncertainty, rounded up so that it never reads low, and the
// figure to the same decimals: "± 0.000001" once stood for 1.22e-6.
TEST(FineFrequency, TextShowsTheUncertaintyRoundedUpAndTheFigureToMatch) {
    struct Case {
        double hz, uncertainty;
        int partial;
        const char* text;
        const char* decimal;
    };
    const Case cases[] = {
        {440.0000123, 1.22e-6, 1, "Stima fine: 440.0000123 Hz \u00b1 0.0000013", "440.0000123"},
        {440.0000123, 1.3e-6, 1, "Stima fine: 440.0000123 Hz \u00b1 0.0000013", "440.0000123"},
        {440.0000123, 4.2e-6, 1, "Stima fine: 440.0000123 Hz \u00b1 0.0000042", "440.0000123"},
        {440.0000123, 9.96e-7, 1, "Stima fine: 440.0000123 Hz \u00b1 0.0000010", "440.0000123"},
        {97.31, 0.02, 1, "Stima fine: 97.310 Hz \u00b1 0.020", "97.310"},
        {97.31, 0.0991, 1, "Stima fine: 97.31 Hz \u00b1 0.10", "97.31"},
        {61.7, 1.25, 1, "Stima fine: 61.7 Hz \u00b1 1.3", "61.7"},
        {5000.4, 123.4, 1, "Stima fine: 5000 Hz \u00b1 124", "5000"},
        {432.0, 2.7e-9, 1, "Stima fine: 432.0000000000 Hz \u00b1 0.0000000027", "432.0000000000"},
        {1000.0, 1e-15, 1, "Stima fine: 1000.000000000000 Hz \u00b1 0.000000000001", "1000.000000000000"},
        {220.00008, 5.63e-4, 2, "Stima fine: 220.00008 Hz \u00b1 0.00057 (fondamentale, misurata sulla parziale 2)",
         "220.00008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FineEstimate e;
        e.status = FineStatus::Measured;
        e.frequency = c.hz;
        e.uncertainty = c.uncertainty;
        e.partial = c.partial;
        EXPECT_EQ(fineEstimateText(e), c.text);
        EXPECT_EQ(fineFrequencyDecimal(e), c.decimal);
    }
}

}  // namespace
}  // namespace veltrano
