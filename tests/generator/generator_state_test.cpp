// SPDX-License-Identifier: GPL-3.0-or-later
// The generator: exact locking, drift-free stepping, seeking, the partial mix, the
// binaural channel, trace playback and what the oscilloscope ring receives.
#include "generator/generator_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "../bigmath/big_int_printer.h"
#include "formula/evaluate_formula.h"
#include "generator/end_fade.h"
#include "generator/sequence.h"

namespace veltrano {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPhi = 1.618033988749895;

GeneratorState lockedTo(const std::string& num, const std::string& den, std::uint64_t rate) {
    GeneratorState g;
    g.lockToFraction(BigInt::fromString(num), BigInt::fromString(den), rate, GeneratorSource::DirectLock);
    g.phiRatio = enginePhi();
    return g;
}

// Steps n samples and returns how many of them reported a completed cycle.
std::uint64_t stepAndCountWraps(GeneratorState& g, std::uint64_t n) {
    std::uint64_t wraps = 0;
    for (std::uint64_t i = 0; i < n; ++i) wraps += g.nextSample().wrapped ? 1 : 0;
    return wraps;
}

TEST(GeneratorLock, UsesTheFractionUnreducedAndRepairsZeroes) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
        const char* modulus;
        const char* denominator;
        std::uint64_t sampleRate;
    };
    const Case cases[] = {
        {"864", "2", 48000, "96000", "2", 48000},
        {"432", "0", 48000, "48000", "1", 48000},
        {"5", "7", 0, "7", "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + " at " + std::to_string(c.rate));
        const GeneratorState g = lockedTo(c.num, c.den, c.rate);
        EXPECT_EQ(g.mode, GeneratorMode::Fraction);
        EXPECT_EQ(g.source, GeneratorSource::DirectLock);
        EXPECT_EQ(g.numerator.toString(), c.num);
        EXPECT_EQ(g.denominator.toString(), c.denominator);
        EXPECT_EQ(g.phaseModulus().toString(), c.modulus);
        EXPECT_EQ(g.sampleRate, c.sampleRate);
    }
}

TEST(GeneratorLock, ClearsRunStateButKeepsWeightsTraceAndRingLength) {
    GeneratorState g = lockedTo("440", "1", 48000);
    g.gainOctave = 0.5f;
    g.binauralDeltaHz = 3.0f;
    g.trace = {0.1f, 0.2f};
    g.tracePosition = 1;
    g.resetScope(300);
    stepAndCountWraps(g, 1000);
    g.paused = true;

    g.lockToFraction(BigInt(7), BigInt(3), 44100, GeneratorSource::RadarLock);
    EXPECT_EQ(g.source, GeneratorSource::RadarLock);
    EXPECT_FALSE(g.paused);
    EXPECT_TRUE(g.phaseAccumulator.isZero());
    EXPECT_EQ(g.cycleCount, 0u);
    EXPECT_EQ(g.binauralPhase, 0.0);
    EXPECT_EQ(g.gainOctave, 0.5f);
    EXPECT_EQ(g.binauralDeltaHz, 3.0f);
    EXPECT_EQ(g.trace, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(g.tracePosition, 1u);
    EXPECT_EQ(g.scopeRing, std::vector<float>(300, 0.0f));
    EXPECT_EQ(g.scopeIndex, 0u);
}

TEST(GeneratorDrift, WholeSecondsReturnExactlyToPhaseZero) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t samples;
        std::uint64_t cycles;
    };
    const Case cases[] = {
        {"432", "1", 48000, 432},
        {"1", "3", 144000, 1},
        {"864", "2", 96000, 864},
        {"432", "0", 48000, 432},  // N : 0 plays N Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den);
        GeneratorState g = lockedTo(c.num, c.den, 48000);
        EXPECT_EQ(stepAndCountWraps(g, c.samples - 1), c.cycles - 1);
        EXPECT_FALSE(g.phaseAccumulator.isZero());
        EXPECT_EQ(stepAndCountWraps(g, 1), 1u);
        EXPECT_TRUE(g.phaseAccumulator.isZero());
        EXPECT_EQ(g.cycleCount, c.cycles);
        EXPECT_EQ(g.phaseFraction(), 0.0);
    }
}

// The phase step as plain value arithmetic, the independent reference for the in-place one.
void referenceAdvance(BigInt& acc, std::uint64_t& cycles, const BigInt& num, const BigInt& modulus) {
    acc = acc.add(num);
    if (acc.compareMagnitude(modulus) >= 0) {
        ++cycles;
        acc = acc.subtract(modulus);
        if (acc.compareMagnitude(modulus) >= 0) acc = acc.remainder(modulus);
    }
}

TEST(GeneratorDrift, CounterMatchesValueArithmeticForAnyFraction) {
    // Negative numerators, frequencies above (and far above) the sample rate, many-limb moduli.
    const char* fractions[][2] = {
        {"-5", "1"},
        {"100000", "1"},
        {"-250001", "3"},
        {"494261052034882123456789012345678901234567890123", "1000000000000000000000000000000000000000000000"},
        {"7", "123456789012345678901234567890"},
        // Far outside the modulus (every sample wraps), on both sides of the thresholds 3M and -2M.
        {"144000", "1"},
        {"143999", "1"},
        {"-96000", "1"},
        {"-95999", "1"},
        {"1000000000000000000000000000007", "3"},
        {"-1000000000000000000000000000007", "3"},
        {"98765432109876543210987654321098765432109876543210", "12345678901234567890"},
    };
    for (const auto& f : fractions) {
        SCOPED_TRACE(std::string(f[0]) + "/" + f[1]);
        GeneratorState g = lockedTo(f[0], f[1], 48000);
        BigInt acc;
        std::uint64_t cycles = 0;
        for (int i = 0; i < 50000; ++i) {
            const SamplePair s = g.nextSample();
            const std::uint64_t before = cycles;
            referenceAdvance(acc, cycles, g.numerator, g.phaseModulus());
            ASSERT_EQ(g.phaseAccumulator, acc) << "sample " << i;
            ASSERT_EQ(s.wrapped, cycles != before);
            ASSERT_EQ(s.cyclesSoFar, cycles);
            ASSERT_LT(g.phaseAccumulator.compareMagnitude(g.phaseModulus()), 0);
        }
    }
}

// A backward seek on a negative frequency can leave the counter above the modulus (up to
// twice it); the samples after it must still step exactly as the plain arithmetic does.
TEST(GeneratorDrift, StepsAfterABackwardSeekMatchValueArithmetic) {
    struct Case {
        const char* num;
        const char* den;
        std::int64_t seek;
    };
    const Case cases[] = {
        {"-288001", "3", -96000},  // two seconds back: counter 240000 over a modulus of 144000
        {"-96001", "1", -100},
        {"-250001", "3", -96000},
        {"-1000000000000000000000000000007", "3", -96000},
        {"1000000000000000000000000000007", "3", -96000},
        {"440", "3", -96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + " seek " + std::to_string(c.seek));
        GeneratorState g = lockedTo(c.num, c.den, 48000);
        for (int round = 0; round < 3; ++round) {
            g.seekSamples(c.seek);
            BigInt acc = g.phaseAccumulator;
            std::uint64_t cycles = g.cycleCount;
            for (int i = 0; i < 5; ++i) {
                const SamplePair s = g.nextSample();
                const std::uint64_t before = cycles;
                referenceAdvance(acc, cycles, g.numerator, g.phaseModulus());
                ASSERT_EQ(g.phaseAccumulator, acc) << "round " << round << " sample " << i;
                ASSERT_EQ(s.wrapped, cycles != before);
                ASSERT_EQ(s.cyclesSoFar, cycles);
            }
        }
    }
}

TEST(GeneratorPhase, ReadsTheLeadingLimbsOfCounterAndModulus) {
    GeneratorState g = lockedTo("432", "1", 48000);
    g.nextSample();
    EXPECT_DOUBLE_EQ(g.phaseFraction(), 432.0 / 48000.0);

    // Modulus 10^27 * 48000 has 4 limbs; a counter two limbs shorter is still read...
    g = lockedTo("1", "1000000000000000000000000000", 48000);
    g.phaseAccumulator = BigInt::fromString("24000000000000000000");  // 2.4e19 / 4.8e31
    EXPECT_DOUBLE_EQ(g.phaseFraction(), 5e-13);
    // ...one three limbs shorter counts as phase 0.
    g.phaseAccumulator = BigInt::fromString("999999999");
    EXPECT_EQ(g.phaseFraction(), 0.0);
}

TEST(GeneratorSeek, MovesTheTonePhaseByExactSampleCounts) {
    GeneratorState stepped = lockedTo("440", "3", 48000);
    stepAndCountWraps(stepped, 7);
    GeneratorState sought = stepped;
    stepAndCountWraps(stepped, 12345);
    sought.seekSamples(12345);
    EXPECT_EQ(sought.phaseAccumulator, stepped.phaseAccumulator);
    EXPECT_EQ(sought.cycleCount, 0u);  // seeking never counts cycles

    sought.seekSamples(-12345 - 7);
    EXPECT_TRUE(sought.phaseAccumulator.isZero());
    sought.seekSamples(-1);  // back over the origin wraps to the end of the cycle
    EXPECT_EQ(sought.phaseAccumulator.toString(), "143560");  // 144000 - 440
}

TEST(GeneratorSeek, TwoSecondsEitherWayOnToneAndTrace) {
    GeneratorState tone = lockedTo("432", "1", 48000);
    stepAndCountWraps(tone, 1000);
    const BigInt phase = tone.phaseAccumulator;
    const std::uint64_t cycles = tone.cycleCount;
    tone.binauralPhase = 0.25;
    for (std::int64_t delta : {std::int64_t{-96000}, std::int64_t{96000}}) {
        SCOPED_TRACE(delta);
        tone.seekSamples(delta);
        EXPECT_EQ(tone.phaseAccumulator, phase);  // 864 whole cycles
        EXPECT_EQ(tone.cycleCount, cycles);
        EXPECT_EQ(tone.binauralPhase, 0.25);
    }

    struct Case {
        std::size_t length;
        std::uint64_t from;
        std::int64_t delta;
        std::uint64_t to;
    };
    const Case cases[] = {
        {48000, 100, -96000, 100},
        {72000, 0, -96000, 48000},  // 1.5 s trace: wraps backwards
        {72000, 71999, 96000, 23999},
        {3, 1, INT64_MIN, 1 + 1},  // INT64_MIN = -2 mod 3
        {3, 2, INT64_MAX, 0},      // INT64_MAX = 1 mod 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " from " + std::to_string(c.from) + " by " + std::to_string(c.delta));
        GeneratorState g;
        g.loadTrace(std::vector<float>(c.length, 0.5f), 48000);
        g.tracePosition = c.from;
        g.seekSamples(c.delta);
        EXPECT_EQ(g.tracePosition, c.to);
    }
}

TEST(GeneratorSeek, DoesNothingIdleOrWithoutContent) {
    GeneratorState idle;
    idle.trace = {1.0f, 2.0f};
    idle.seekSamples(5);
    EXPECT_EQ(idle.tracePosition, 0u);
    EXPECT_TRUE(idle.phaseAccumulator.isZero());
}

// Locks 1/1 Hz at 8 samples per second and takes one step, so the second sample sits at
// phase 1/8 (theta = pi/4).
SamplePair sampleAtEighthCycle(GeneratorState& g) {
    g.lockToFraction(BigInt(1), BigInt(1), 8, GeneratorSource::DirectLock);
    g.phiRatio = enginePhi();
    g.nextSample();
    return g.nextSample();
}

TEST(GeneratorMix, WeightsAreScaledDownOnlyWhenTheyAddUpToMoreThanOne) {
    struct Case {
        float fundamental, octave, fifth, phi;
        double normaliser;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 0.0f, 2.0},
        {0.25f, 0.25f, 0.25f, 0.25f, 1.0},
        {0.5f, 0.0f, 0.0f, 0.0f, 1.0},
        {1.0f, 1.0f, 1.0f, 1.0f, 4.0},
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0},
    };
    const double theta = 0.125 * kTwoPi;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fundamental) + " " + std::to_string(c.octave) + " " +
                     std::to_string(c.fifth) + " " + std::to_string(c.phi));
        GeneratorState g;
        g.gainFundamental = c.fundamental;
        g.gainOctave = c.octave;
        g.gainFifth = c.fifth;
        g.gainPhi = c.phi;
        const SamplePair s = sampleAtEighthCycle(g);
        const double expected = (std::sin(2 * theta) * c.octave + std::sin(theta) * c.fundamental +
                                 std::sin(1.5 * theta) * c.fifth + std::sin(kPhi * theta) * c.phi) /
                                c.normaliser;
        EXPECT_EQ(s.phase, 0.125);
        EXPECT_NEAR(s.left, expected, 1e-6);
        EXPECT_EQ(s.right, s.left);
    }
}

// The fifth and the phi partial sound at 1.5 and phi times the tone, on phases of their
// own: sample n of a partial alone is sin(2 pi frac(ratio * n * f / rate)), with no kink where
// the tone's cycle starts again. Only integer frequencies here, so the expected phase is exact.
TEST(GeneratorPartials, SoundAtTheirRatioOfTheFrequencyOnBothChannels) {
    struct Case {
        const char* name;
        std::int64_t hz;
        std::uint64_t rate;
        float fifth, phi;
    };
    const Case cases[] = {
        {"fifth of 432", 432, 48000, 1.0f, 0.0f},
        {"phi of 432", 432, 48000, 0.0f, 1.0f},
        {"fifth of 1 Hz at a low rate", 1, 7, 1.0f, 0.0f},
        {"fifth above the rate", 150001, 48000, 1.0f, 0.0f},
        {"phi of a negative tone", -440, 44100, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorState g = lockedTo(std::to_string(c.hz), "1", c.rate);
        g.gainFundamental = 0.0f;
        g.gainFifth = c.fifth;
        g.gainPhi = c.phi;
        const long double ratio = c.fifth != 0.0f ? 1.5L : 1.6180339887498948482L;
        const std::uint64_t count = 3 * c.rate + 17;
        double worst = 0.0;
        for (std::uint64_t n = 0; n < count; ++n) {
            const SamplePair s = g.nextSample();
            // |f| n / rate whole cycles and a remainder, then times the ratio: the sign of a
            // negative tone plays like its magnitude, as the fundamental does.
            const std::uint64_t total = static_cast<std::uint64_t>(std::llabs(c.hz)) * n;
            const long double cycles =
                ratio * static_cast<long double>(total / c.rate) +
                ratio * static_cast<long double>(total % c.rate) / static_cast<long double>(c.rate);
            const long double phase = cycles - std::floor(cycles);
            const double expected = std::sin(static_cast<double>(phase) * kTwoPi);
            worst = std::max(worst, std::fabs(s.left - expected));
            ASSERT_EQ(s.right, s.left) << n;
        }
        EXPECT_LT(worst, 2e-6);
    }
}

// Seeking by n samples leaves a partial exactly where playing them does: forwards, backwards
// over the origin, on a negative tone, and with several cycles of the tone per sample.
TEST(GeneratorPartials, SeekEqualsPlay) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
    };
    const Case cases[] = {
        {"440", "3", 48000},
        {"1000000007", "1000", 44100},
        {"-7919", "13", 8000},
        {"270001", "1", 48000},  // more than five cycles per sample
    };
    for (const Case& c : cases) {
        for (const bool phi : {false, true}) {
            SCOPED_TRACE(std::string(c.num) + "/" + c.den + (phi ? " phi" : " fifth"));
            GeneratorState played = lockedTo(c.num, c.den, c.rate);
            played.gainFundamental = 0.0f;
            (phi ? played.gainPhi : played.gainFifth) = 0.5f;
            GeneratorState sought = played;
            stepAndCountWraps(played, 12345);
            sought.nextSample();  // a partial that is already running, then the jump
            sought.seekSamples(12345 + 1000 - 1);
            sought.seekSamples(-1000);
            for (int n = 0; n < 2000; ++n) {
                const SamplePair a = played.nextSample();
                const SamplePair b = sought.nextSample();
                ASSERT_EQ(a.left, b.left) << n;
                ASSERT_EQ(a.right, b.right) << n;
            }
            GeneratorState back = played;
            const SamplePair ahead = played.nextSample();
            back.seekSamples(-3);
            stepAndCountWraps(back, 3);
            EXPECT_EQ(back.nextSample().left, ahead.left);
            // "STOP [ ]" brings every partial back to the start.
            GeneratorState fresh = lockedTo(c.num, c.den, c.rate);
            fresh.gainFundamental = 0.0f;
            (phi ? fresh.gainPhi : fresh.gainFifth) = 0.5f;
            played.stop();
            played.paused = false;
            for (int n = 0; n < 50; ++n) ASSERT_EQ(played.nextSample().left, fresh.nextSample().left) << n;
        }
    }
}

// With the fifth and the phi partial at 0 the tone is what it has always been: the octave and
// the fundamental of the counter's own phase, to the last bit.
TEST(GeneratorPartials, FundamentalAndOctaveAloneAreUnchanged) {
    for (const float octave : {0.0f, 0.35f, 1.0f}) {
        SCOPED_TRACE(octave);
        GeneratorState g = lockedTo("432", "1", 48000);
        g.gainOctave = octave;
        g.binauralDeltaHz = octave == 1.0f ? 7.5f : 0.0f;
        const double normaliser = std::max(octave + 1.0f, 1.0f);
        for (int n = 0; n < 100000; ++n) {
            const double p = g.phaseFraction();
            const double b = g.binauralPhase;
            const SamplePair s = g.nextSample();
            const auto mix = [&](double theta) {
                return static_cast<float>(((octave == 0.0f ? 0.0 : std::sin(2.0 * theta) * octave) + std::sin(theta)) /
                                          normaliser);
            };
            ASSERT_EQ(s.left, mix(p * kTwoPi)) << n;
            ASSERT_EQ(s.right, g.binauralDeltaHz != 0.0f ? mix((b + p) * kTwoPi) : s.left) << n;
        }
    }
}

// A tone past half the rate is kept exact and named with the tone that is heard instead.
TEST(GeneratorAliasing, AboveHalfTheRateSaysWhatIsHeard) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
        const char* warning;
    };
    const Case cases[] = {
        {"30000", "1", 48000, "Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz."},
        {"24000", "1", 48000, ""},
        {"24001", "1", 48000, "Attenzione: 24001 Hz supera metà del campionamento (24000 Hz): si sente 23999 Hz."},
        {"-30000", "1", 48000, "Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz."},
        {"96000", "1", 48000, "Attenzione: 96000 Hz supera metà del campionamento (24000 Hz): si sente 0 Hz."},
        {"200001", "2", 48000, "Attenzione: 100000.5 Hz supera metà del campionamento (24000 Hz): si sente 4000.5 Hz."},
        {"4", "1", 7, "Attenzione: 4 Hz supera metà del campionamento (3.5 Hz): si sente 3 Hz."},
        {"1000000000000000000000000000007", "1", 44100,
         "Attenzione: 1000000000000000000000000000007 Hz supera metà del campionamento (22050 Hz): si sente 7993 Hz."},
        {"440", "1", 48000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + " at " + std::to_string(c.rate));
        EXPECT_EQ(aboveHalfRateWarning(BigInt::fromString(c.num), BigInt::fromString(c.den), c.rate), c.warning);
    }
}

TEST(GeneratorBinaural, OffsetBelowThresholdCollapsesOntoChannelA) {
    GeneratorState g;
    g.binauralDeltaHz = 0.00005f;
    g.lockToFraction(BigInt(440), BigInt(1), 48000, GeneratorSource::DirectLock);
    for (int i = 0; i < 100; ++i) {
        const SamplePair s = g.nextSample();
        ASSERT_EQ(s.right, s.left);
    }
    EXPECT_EQ(g.binauralPhase, 0.0);
}

TEST(GeneratorBinaural, NegativeOffsetCountsDownAndWrapsBelowOne) {
    GeneratorState g;
    g.binauralDeltaHz = -4.0f;
    g.lockToFraction(BigInt(440), BigInt(1), 48000, GeneratorSource::DirectLock);
    const SamplePair first = g.nextSample();  // offset phase was 0: channels agree
    EXPECT_EQ(first.right, first.left);
    EXPECT_DOUBLE_EQ(g.binauralPhase, 1.0 - 4.0 / 48000.0);

    const SamplePair second = g.nextSample();
    const double p = 440.0 / 48000.0;
    EXPECT_NEAR(second.left, std::sin(p * kTwoPi), 1e-6);
    EXPECT_NEAR(second.right, std::sin((1.0 - 4.0 / 48000.0 + p) * kTwoPi), 1e-6);
    EXPECT_NE(second.right, second.left);

    // Over one second channel B gains four whole cycles on channel A: its offset is back at 0 (mod 1).
    GeneratorState up = g;
    up.binauralDeltaHz = 4.0f;
    up.binauralPhase = 0.0;
    for (int i = 0; i < 48000; ++i) {
        up.nextSample();
        ASSERT_GE(up.binauralPhase, 0.0);
        ASSERT_LT(up.binauralPhase, 1.0);
    }
    EXPECT_LT(std::min(up.binauralPhase, 1.0 - up.binauralPhase), 1e-9);
}

TEST(GeneratorTrace, PlaysWrapsAndCountsPasses) {
    GeneratorState g;
    g.cycleCount = 5;
    g.loadTrace({0.1f, 0.2f, 0.3f}, 48000);
    EXPECT_EQ(g.mode, GeneratorMode::Trace);
    EXPECT_EQ(g.source, GeneratorSource::CapturedInput);
    EXPECT_EQ(g.cycleCount, 0u);
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const SamplePair s = g.nextSample();
        EXPECT_EQ(s.left, expected[i]);
        EXPECT_EQ(s.right, expected[i]);
        EXPECT_EQ(s.wrapped, i == 2 || i == 5);
        EXPECT_DOUBLE_EQ(s.phase, (i % 3) / 3.0);
    }
    EXPECT_EQ(g.cycleCount, 2u);
    EXPECT_EQ(g.tracePosition, 1u);
}

TEST(GeneratorTrace, EmptyCaptureChangesNothing) {
    GeneratorState g = lockedTo("432", "1", 48000);
    g.loadTrace({}, 8000);
    EXPECT_EQ(g.mode, GeneratorMode::Fraction);
    EXPECT_EQ(g.sampleRate, 48000u);
}

TEST(GeneratorScope, RingGetsTheChannelMeanAndNothingWhileIdleOrPaused) {
    GeneratorState g;
    g.resetScope(4);
    g.nextSample();  // idle
    EXPECT_EQ(g.scopeIndex, 0u);

    g.binauralDeltaHz = 40.0f;
    g.lockToFraction(BigInt(440), BigInt(1), 48000, GeneratorSource::DirectLock);
    std::vector<float> means;
    for (int i = 0; i < 6; ++i) {
        const SamplePair s = g.nextSample();
        means.push_back((s.right + s.left) * 0.5f);
    }
    EXPECT_EQ(g.scopeIndex, 2u);
    EXPECT_EQ(g.scopeRing, (std::vector<float>{means[4], means[5], means[2], means[3]}));

    g.paused = true;
    const SamplePair frozen = g.nextSample();
    EXPECT_EQ(frozen.left, 0.0f);
    EXPECT_EQ(frozen.cyclesSoFar, g.cycleCount);
    EXPECT_EQ(g.scopeIndex, 2u);
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// "Correggi clock": with the output really at R x rateNum / rateDen, the counter after N
// samples holds exactly f x N / R_true cycles, whether the correction came before or after
// the lock (a lock keeps it).
TEST(GeneratorClockCorrection, PhaseAfterNSamplesIsExactAtTheTrueRate) {
    struct Case {
        const char* num;
        const char* den;
        std::uint64_t rate;
        std::int64_t rateNum;
        std::int64_t rateDen;
        bool beforeLock;
    };
    const Case cases[] = {
        {"432", "1", 48000, 20001, 20000, false},  // +50 ppm
        {"432", "1", 48000, 20001, 20000, true},
        {"-5", "1", 48000, 999987700, 1000000000, false},
        {"494261052034882123456789012345678901234567890123", "1000000000000000000000000000000000000000000000", 44100,
         1000000123, 1000000000, true},
        {"144000", "1", 48000, 199999, 200000, false},  // every sample wraps
    };
    constexpr std::int64_t kSamples = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + " at " + std::to_string(c.rateNum) + "/" + std::to_string(c.rateDen));
        GeneratorState g;
        if (c.beforeLock) g.setClockCorrection(BigInt(c.rateNum), BigInt(c.rateDen));
        g.lockToFraction(BigInt::fromString(c.num), BigInt::fromString(c.den), c.rate, GeneratorSource::DirectLock);
        if (!c.beforeLock) g.setClockCorrection(BigInt(c.rateNum), BigInt(c.rateDen));
        ASSERT_TRUE(g.clockCorrected());
        for (std::int64_t i = 0; i < kSamples; ++i) g.nextSample();
        // f x N / R_true = num x rateDen x N / (den x R x rateNum), as a remainder of its modulus.
        const BigInt modulus = BigInt::fromString(c.den).multiply(BigInt(c.rate)).multiply(BigInt(c.rateNum));
        const BigInt total = BigInt::fromString(c.num).multiply(BigInt(c.rateDen)).multiply(BigInt(kSamples));
        BigInt quotient;
        BigInt remainder;
        total.divMod(modulus, quotient, remainder);
        EXPECT_EQ(g.phaseModulus(), modulus);
        EXPECT_EQ(g.phaseAccumulator, remainder);
        // A seek lands on the same exact phase as playing.
        GeneratorState sought;
        sought.setClockCorrection(BigInt(c.rateNum), BigInt(c.rateDen));
        sought.lockToFraction(BigInt::fromString(c.num), BigInt::fromString(c.den), c.rate, GeneratorSource::DirectLock);
        sought.seekSamples(kSamples);
        EXPECT_EQ(sought.phaseAccumulator, remainder);
    }
}

// Unticked, or a correction of exactly 1, the stream is the plain tone's, bit for bit.
TEST(GeneratorClockCorrection, NoCorrectionPlaysThePlainTone) {
    GeneratorState plain = lockedTo("494261052034882123", "1000000000000000", 48000);
    plain.gainFifth = 0.3f;
    GeneratorState unit = plain;
    unit.setClockCorrection(BigInt(1), BigInt(1));
    GeneratorState backAgain;
    backAgain.setClockCorrection(BigInt(20001), BigInt(20000));
    backAgain.setClockCorrection(BigInt(7), BigInt(7));
    backAgain.lockToFraction(plain.numerator, plain.denominator, 48000, GeneratorSource::DirectLock);
    backAgain.gainFifth = 0.3f;
    EXPECT_FALSE(unit.clockCorrected());
    EXPECT_FALSE(backAgain.clockCorrected());
    for (int i = 0; i < 20000; ++i) {
        const SamplePair a = plain.nextSample();
        const SamplePair b = unit.nextSample();
        const SamplePair c = backAgain.nextSample();
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, c.right) << i;
        ASSERT_EQ(plain.phaseAccumulator, backAgain.phaseAccumulator) << i;
    }
}

// Ticking the box while the tone plays moves its rate, not its phase.
TEST(GeneratorClockCorrection, ChangingTheCorrectionKeepsThePhase) {
    GeneratorState g = lockedTo("432", "1", 48000);
    for (int i = 0; i < 12345; ++i) g.nextSample();
    const double before = g.phaseFraction();
    g.setClockCorrection(BigInt(20001), BigInt(20000));
    EXPECT_NEAR(g.phaseFraction(), before, 1e-9);
    g.setClockCorrection(BigInt(1), BigInt(1));
    EXPECT_NEAR(g.phaseFraction(), before, 1e-9);
    EXPECT_EQ(g.phaseModulus(), BigInt(48000));
}

}  // namespace
}  // namespace veltrano

namespace veltrano {
namespace {

// One second of 440 Hz at 1000 frames per second, held, then `fine`.
std::shared_ptr<const Sequence> oneSecondOf440() {
    SequenceLine line;
    line.lineNumber = 1;
    line.time = "0";
    line.formula = "440";
    line.values = factorySequenceValues();
    line.values.frequency = BigFraction(BigInt(440), BigInt(1));
    auto s = std::make_shared<Sequence>();
    s->name = "prova.sequenza";
    s->lines.push_back(std::move(line));
    s->end = BigFraction(BigInt(1), BigInt(1));
    return s;
}

// The generator hands a sequence's samples over as its player makes them, seeks within it
// (held at its start and end), and fades only the frames before `fine` when asked to.
TEST(GeneratorSequence, PlaysSeeksWithinAndFadesOutBeforeTheEnd) {
    GeneratorState g;
    g.playSequence(oneSecondOf440(), 1000, SequenceCrossfade::Off);
    SequencePlayer alone(oneSecondOf440(), 1000, SequenceCrossfade::Off);
    ASSERT_EQ(g.sequencePlayer.totalFrames(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        float l = 0.0f, r = 0.0f;
        alone.next(l, r);
        const SamplePair s = g.nextSample();
        ASSERT_EQ(s.left, l) << i;
        ASSERT_EQ(s.right, r) << i;
    }
    EXPECT_EQ(g.nextSample().left, 0.0f);  // past `fine`: silence

    struct Case {
        std::uint64_t from;
        std::int64_t delta;
        std::uint64_t to;
    };
    const Case cases[] = {{500, -200, 300}, {500, 200, 700}, {100, -2000, 0}, {900, 2000, 1000},
                          {5, INT64_MIN, 0}, {5, INT64_MAX, 1000}, {1000, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.delta));
        g.sequencePlayer.seek(c.from);
        g.seekSamples(c.delta);
        EXPECT_EQ(g.sequencePlayer.position(), c.to);
    }

    // A 10-frame fade: frames before it untouched, then the shared end fade, counted from
    // the last frame before `fine`, on both channels.
    g.sequenceEndFade = 10;
    alone.seek(980);
    g.sequencePlayer.seek(980);
    for (int i = 980; i < 1000; ++i) {
        float l = 0.0f, r = 0.0f;
        alone.next(l, r);
        const SamplePair got = g.nextSample();
        const float gain = i < 990 ? 1.0f : edgeFadeGain(static_cast<std::uint64_t>(999 - i), 10);
        EXPECT_EQ(got.left, l * gain) << i;
        EXPECT_EQ(got.right, r * gain) << i;
    }
    g.stop();
    EXPECT_EQ(g.sequencePlayer.position(), 0u);
    EXPECT_TRUE(g.paused);
}

// The end fade rises from near silence at the stream's edge to near full at the fade's far
// end, never falls on the way, reads 1 past it and without a fade, and its frames mirrored
// about the fade's middle add up to one, so that a fade-out over a fade-in holds the level.
TEST(GeneratorEndFade, RisesFromTheEdgeAndMirrorsToOne) {
    for (const std::uint64_t fade : {1u, 2u, 10u, 240u, 48000u}) {
        SCOPED_TRACE(fade);
        // Half a frame in from either end: sin^2(pi / (4 fade)) from the silence or the level.
        const double half = 0.62 / (static_cast<double>(fade) * static_cast<double>(fade));
        EXPECT_GT(edgeFadeGain(0, fade), 0.0f);
        EXPECT_LE(edgeFadeGain(0, fade), half);
        EXPECT_GE(edgeFadeGain(fade - 1, fade), 1.0 - half);
        EXPECT_EQ(edgeFadeGain(fade, fade), 1.0f);
        EXPECT_EQ(edgeFadeGain(fade + 1000, fade), 1.0f);
        for (std::uint64_t edge = 0; edge < fade; ++edge) {
            if (edge > 0) {
                ASSERT_GE(edgeFadeGain(edge, fade), edgeFadeGain(edge - 1, fade)) << edge;
            }
            ASSERT_NEAR(edgeFadeGain(edge, fade) + edgeFadeGain(fade - 1 - edge, fade), 1.0f, 1e-6f) << edge;
        }
    }
    EXPECT_EQ(edgeFadeGain(0, 0), 1.0f);
}

}  // namespace
}  // namespace veltrano
