// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a `.sequenza` text into a checked Sequence: times and option values as exact
// fractions, formulas through the engine's lock step, every fault named by its line.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "generator/sequence.h"

namespace veltrano {

// A line past this is no line a person wrote (the longest formula with every option is a
// quarter of it); it is refused before it is split into words.
inline constexpr std::size_t kMaxSequenceLineBytes = 16384;
// A time or an option's value with more digits than this is refused before any big-number
// work. Zeros in front and zeros closing the decimals do not count.
inline constexpr std::size_t kMaxSequenceNumberDigits = 100;
// All the formulas of one file together get this long; past it the reading stops at the line
// it reached. Each formula also keeps the engine's own limit.
inline constexpr std::chrono::milliseconds kSequenceFormulaBudget{10000};

inline constexpr const char* kSequenceOutOfMemoryMessage = "Memoria insufficiente: impossibile caricare la sequenza.";

struct SequenceCheck {
    bool ok = false;
    Sequence sequence;    // when ok
    std::string message;  // when not: Italian, naming the line ("Riga 2: ...")
    // When ok, what the reader noticed but took ("Riga 3: Trigger N:0=N rilevato!"), in the
    // file's order.
    std::vector<std::string> notes;
};

// Reads and checks a whole sequence text: every formula through the engine within
// `formulaBudget` in all, every option, the times, the bounds. Throws only WorkCancelled,
// when the thread's work is cancelled; every other failure is a message.
SequenceCheck checkSequence(std::string_view text, std::string name,
                            std::chrono::milliseconds formulaBudget = kSequenceFormulaBudget);

}  // namespace veltrano
