// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence as the player takes it: the values a first line starts from, and the frame
// count of an exact time.
#include "generator/sequence.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "generator/generator_state.h"

namespace veltrano {
namespace {

BigFraction fraction(std::int64_t num, std::int64_t den) { return BigFraction::reduced(BigInt(num), BigInt(den)); }

TEST(SequenceValuesStart, FirstLineStartsFromTheFreshPanel) {
    const SequenceValues& v = factorySequenceValues();
    // What the panel shows before anything is set: a fresh generator's partials and offset.
    const GeneratorState panel;
    EXPECT_EQ(v.fundamental, panel.gainFundamental);
    EXPECT_EQ(v.octave, panel.gainOctave);
    EXPECT_EQ(v.fifth, panel.gainFifth);
    EXPECT_EQ(v.phi, panel.gainPhi);
    const std::string binaural = v.binaural.toDecimalString(9);
    float binauralHz = -1.0f;
    std::from_chars(binaural.data(), binaural.data() + binaural.size(), binauralHz);
    EXPECT_EQ(binauralHz, panel.binauralDeltaHz);
    // A sequence's own values, which the panel has no control for: the line's level at
    // full (the output's volume comes after it), no pulses, no noise, no tone before a formula.
    EXPECT_EQ(v.volume, 1.0f);
    EXPECT_TRUE(v.isochronic.num.isZero());
    EXPECT_EQ(v.noiseLevel, 0.0f);
    EXPECT_TRUE(v.frequency.num.isZero());
}

TEST(SequenceFrames, FloorOfSecondsTimesRateExactly) {
    struct Case {
        std::int64_t num;
        std::int64_t den;
        std::uint64_t rate;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {1, 3, 48000, 16000},       {1, 3, 44100, 14700},         {2, 3, 44100, 29400},
        {1, 3, 44101, 14700},       {2, 3, 44101, 29400},         {1, 7, 44100, 6300},
        {1, 10, 44100, 4410},       {7447, 2, 44100, 164206350},  {7447, 2, 44101, 164210073},
        {0, 1, 48000, 0},           {1, 3, 1, 0},                 {86400, 1, 384000, 33177600000},
        {86399999999, 1000000, 384000, 33177599999},             {-1, 2, 48000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " s at " + std::to_string(c.rate));
        EXPECT_EQ(sequenceFrame(fraction(c.num, c.den), c.rate), c.frames);
    }
    // Unreduced, as a player may hold it: the same frames.
    EXPECT_EQ(sequenceFrame(BigFraction(BigInt(3000), BigInt(9000)), 44100), 14700u);
}

}  // namespace
}  // namespace veltrano
