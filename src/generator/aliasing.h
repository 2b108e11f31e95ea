// SPDX-License-Identifier: GPL-3.0-or-later
// What a tone makes above half the sample rate: each heard part (the fundamental, the
// octave, the fifth, the phi partial, and all of them again on a binaural right channel)
// folds back into 0..rate/2, and the warning names the frequency that is heard instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "bigmath/big_int.h"
#include "generator/chord.h"

namespace veltrano {

struct GeneratorState;
struct Sequence;

// num/den Hz played at `rate` samples per second folds into 0..rate/2: the warning that says
// what is heard instead, or nothing for a tone within half the rate.
std::string aboveHalfRateWarning(const BigInt& num, const BigInt& den, std::uint64_t rate);

// A tone with what sounds beside it. A part of weight 0 is not heard and not warned of.
struct SoundingTone {
    BigFraction frequency;  // Hz, the left channel's (both channels' without an offset)
    BigFraction binaural;   // Hz the right channel runs above the left; 0: none
    float fundamental = 1.0f;
    float octave = 0.0f;
    float fifth = 0.0f;
    float phi = 0.0f;
    // The "phi=" partial's ratio to the tone, as the generator or the sequence holds it; at 0
    // that partial is silent and not warned of.
    BigFraction phiRatio;
};

// A generator's partial weights and binaural offset: a few floats, cheap to copy under the
// sound lock.
struct ToneMix {
    float fundamental = 1.0f;
    float octave = 0.0f;
    float fifth = 0.0f;
    float phi = 0.0f;
    float binauralHz = 0.0f;
    BigFraction phiRatio;  // a few dozen limbs, set once at start
};
ToneMix toneMix(const GeneratorState& g);

// `frequency` played with the mix as the generator plays it: the binaural offset only above
// its threshold. A zero denominator is read as 1 (N : 0 = N).
SoundingTone soundingTone(const BigInt& num, const BigInt& den, const ToneMix& mix);
// The tone a generator plays in fraction mode.
SoundingTone soundingTone(const GeneratorState& g);

// The warnings of `warnings` in one status line: the first, and how many more follow.
std::string aliasingSummary(const std::vector<std::string>& warnings);

// One warning per heard part above half of `rate`, left channel first; none when every part
// is within it.
std::vector<std::string> aliasingWarnings(const SoundingTone& tone, std::uint64_t rate);

// The same for each voice of a chord, each part named with its voice ("la voce 2 (5/4)").
std::vector<std::string> chordAliasingWarnings(const SoundingTone& tone, const Chord& chord, std::uint64_t rate);

// The same for every line of a sequence, each warning led by "Riga N: ".
std::vector<std::string> sequenceAliasingWarnings(const Sequence& sequence, std::uint64_t rate);

}  // namespace veltrano
