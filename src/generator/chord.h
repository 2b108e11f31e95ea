// SPDX-License-Identifier: GPL-3.0-or-later
// A chord: voices at exact ratios of the tone, each on an exact counter of its own, mixed at
// their weights. The text they are read from ("1, 5/4, 3/2@0.5") is the file-format room's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The most voices a chord takes: each is a counter stepped every sample.
inline constexpr std::size_t kMaxChordVoices = 16;

struct ChordVoice {
    BigFraction ratio;   // of the tone, reduced, above zero
    float weight = 1.0f;  // "@0.5": 0..1
    // The ratio stands for an irrational number (its formula used a constant or a function),
    // so the chord has no exact common period.
    bool approximate = false;
    std::string text;  // as written, for messages
};

using Chord = std::vector<ChordVoice>;

}  // namespace veltrano
