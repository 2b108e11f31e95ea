// SPDX-License-Identifier: GPL-3.0-or-later
// Aliasing warnings for every heard part of a tone: partials, the binaural right channel, and
// a sequence's lines.
#include "generator/aliasing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/generator_state.h"
#include "formula/evaluate_formula.h"
#include "persist/sequence_text.h"

namespace veltrano {
namespace {

// Both strings are decimal integers. The fraction is reduced, and the denominator defaults to 1.
BigFraction hz(const char* num, const char* den = "1") {
    return BigFraction::reduced(BigInt::fromString(num), BigInt::fromString(den));
}

TEST(Aliasing, EveryHeardPartIsNamedWithWhatIsHeard) {
    struct Case {
        const char* label;
        SoundingTone tone;
        std::uint64_t rate;
        std::vector<std::string> warnings;
    };
    // Weights are given in the order fundamental, octave, fifth, phi. binaural is added to the
    // frequency for the right channel, so "8000" on 20000 gives 28000, which folds to 20000.
    const auto tone = [](const char* f, float fundamental, float octave, float fifth, float phi,
                         const char* binaural = "0") {
        SoundingTone t;
        t.frequency = hz(f);
        t.binaural = hz(binaural);
        t.fundamental = fundamental;
        t.octave = octave;
        t.fifth = fifth;
        t.phi = phi;
        t.phiRatio = enginePhi();
        return t;
    };
    const Case cases[] = {
        {"within half the rate", tone("440", 1, 1, 1, 1), 48000, {}},
        {"octave alone above it", tone("15000", 0, 1, 0, 0), 48000,
         {"Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz."}},
        {"octave of weight 0 is not heard", tone("15000", 1, 0, 0, 0), 48000, {}},
        {"fundamental of weight 0 is not heard", tone("30000", 0, 0, 0, 0), 48000, {}},
        {"fifth just past half the rate", tone("16001", 1, 0, 1, 0), 48000,
         {"Attenzione: la quinta (24001.5 Hz) supera metà del campionamento (24000 Hz): si sente 23998.5 Hz."}},
        {"fifth exactly at half the rate", tone("16000", 1, 0, 1, 0), 48000, {}},
        {"phi partial", tone("15000", 1, 0, 0, 0.5f), 48000,
         {"Attenzione: il parziale Phi (24270.51 Hz) supera metà del campionamento (24000 Hz): si sente 23729.49 Hz."}},
        {"binaural right channel", tone("20000", 1, 0, 0, 0, "8000"), 48000,
         {"Attenzione: il canale destro (28000 Hz) supera metà del campionamento (24000 Hz): si sente 20000 Hz."}},
        {"binaural offset downwards folds nothing", tone("20000", 1, 0, 0, 0, "-8000"), 48000, {}},
        {"both channels and the right octave", tone("30000", 1, 1, 0, 0, "1000"), 48000,
         {"Attenzione: 30000 Hz supera metà del campionamento (24000 Hz): si sente 18000 Hz.",
          "Attenzione: l'ottava (60000 Hz) supera metà del campionamento (24000 Hz): si sente 12000 Hz.",
          "Attenzione: il canale destro (31000 Hz) supera metà del campionamento (24000 Hz): si sente 17000 Hz.",
          "Attenzione: l'ottava del canale destro (62000 Hz) supera metà del campionamento (24000 Hz): si sente "
          "14000 Hz."}},
        {"negative tone folds by its magnitude", tone("-13000", 0, 1, 0, 0), 44100,
         {"Attenzione: l'ottava (26000 Hz) supera metà del campionamento (22050 Hz): si sente 18100 Hz."}},
    };
    // aliasingWarnings must return the whole list in order, and an empty list when nothing folds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(aliasingWarnings(c.tone, c.rate), c.warnings);
    }
}

// The window's generator: its panel weights, and its float offset only above the threshold
// the synthesis uses.
TEST(Aliasing, GeneratorToneCarriesWeightsAndEffectiveOffset) {
    GeneratorState g;
    // Locking 20000/1 at 48000 sets the frequency that soundingTone reports.
    g.lockToFraction(BigInt(20000), BigInt(1), 48000, GeneratorSource::DirectLock);
    g.gainOctave = 0.25f;
    g.binauralDeltaHz = 8000.5f;
    const SoundingTone t = soundingTone(g);
    // toDecimalString(2) still shows one decimal, ".0", for a whole number.
    EXPECT_EQ(t.frequency.toDecimalString(2), "20000.0");
    EXPECT_EQ(t.binaural.toDecimalString(3), "8000.5");
    EXPECT_EQ(t.octave, 0.25f);
    // An offset equal to the threshold counts as none, so the tone's binaural is zero.
    g.binauralDeltaHz = kBinauralThresholdHz;
    EXPECT_TRUE(soundingTone(g).binaural.num.isZero());
}

TEST(Aliasing, SequenceWarningsNameTheirLine) {
    const SequenceCheck checked =
        checkSequence("0 440\n# a comment\n1 15000 ottava=1 fond=0\n2 20000 binaurale=8000\n3 440 ottava=0 binaurale=0\n4 fine\n",
                      "prova");
    // The test stops here with the parser's message if the text is rejected.
    ASSERT_TRUE(checked.ok) << checked.message;
    const std::vector<std::string> expected = {
        "Riga 3: Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz.",
        // Options carry to the next line: the octave of 20000 Hz and the right channel's.
        "Riga 4: Attenzione: l'ottava (40000 Hz) supera metà del campionamento (24000 Hz): si sente 8000 Hz.",
        "Riga 4: Attenzione: l'ottava del canale destro (56000 Hz) supera metà del campionamento (24000 Hz): si sente "
        "8000 Hz.",
    };
    EXPECT_EQ(sequenceAliasingWarnings(checked.sequence, 48000), expected);
}

// In a glide every value moves: the octave that fades in while the tone falls from 20000 Hz
// is past half the rate near the start, though neither end alone has both.
TEST(Aliasing, GlideIsWarnedOfWhatItsMovingValuesReach) {
    const SequenceCheck checked = checkSequence("0 20000 ottava=0 ->\n1 10000 ottava=1\n2 fine\n", "prova");
    ASSERT_TRUE(checked.ok) << checked.message;
    const std::vector<std::string> expected = {
        "Riga 1: Attenzione: l'ottava (40000 Hz) supera metà del campionamento (24000 Hz): si sente 8000 Hz.",
    };
    EXPECT_EQ(sequenceAliasingWarnings(checked.sequence, 48000), expected);
    // Holding instead, the first line has no octave and the second is within the rate.
    EXPECT_TRUE(sequenceAliasingWarnings(checkSequence("0 20000 ottava=0\n1 10000 ottava=1\n2 fine\n", "prova").sequence,
                                         48000)
                    .empty());
}

}  // namespace
}  // namespace veltrano
