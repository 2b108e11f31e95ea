// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a chord's text ("1, 5/4, 3/2@0.5"): each voice a formula for its ratio to the tone,
// through the engine's lock step, with an optional weight; as the panel's "Accordo" field, the
// command line's --accordo and a sequence's accordo= write it.
#pragma once

#include <string>
#include <string_view>

#include "generator/chord.h"

namespace veltrano {

// The whole text's room: the formula field's.
inline constexpr std::size_t kMaxChordTextLength = 4095;

struct ChordCheck {
    bool ok = false;
    Chord chord;          // when ok; empty for an empty text (the tone alone)
    std::string message;  // when not: Italian, naming the voice
};

// chord = [ voice { "," voice } ]; voice = formula [ "@" weight ], weight from 0 to 1.
ChordCheck readChord(std::string_view text);

}  // namespace veltrano
