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

// The colours' names go both ways, and only the names as written name a colour.
TEST(SequenceNoise, ColourNamesReadBackAndNothingElseIsAColour) {
    for (const NoiseColour colour : {NoiseColour::White, NoiseColour::Pink, NoiseColour::Brown}) {
        SCOPED_TRACE(noiseColourName(colour));
        EXPECT_EQ(noiseColourNamed(noiseColourName(colour)), colour);
    }
    EXPECT_STREQ(noiseColourName(NoiseColour::Pink), "rosa");
    for (const char* other : {"", "Bianco", "rosa ", "marron", "white", "bianco:"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(noiseColourNamed(other).has_value());
    }
}

}  // namespace
}  // namespace veltrano
