// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock's GUI-free step, taken by the window's lock button and by veltrano-cli:
// a formula becomes the exact fraction to lock, or is refused when its log reports an error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The room of the window's formula field; the command line holds its texts to the same.
inline constexpr std::size_t kMaxFormulaLength = 4095;

inline constexpr const char* kFormulaErrorStatus = "Errore nella formula: controlla la sintassi.";
// A formula that divided by zero: its value is the engine's N : 0 = N, and this says so.
inline constexpr const char* kZeroDivisionNote = "Trigger N:0=N rilevato!";

struct FormulaLock {
    BigFraction fraction;  // reduced; 0/1 when refused
    std::string log;       // the engine's whole log
    bool refused = false;  // the log reports "[ERRORE": nothing may be locked
    std::string refusal;   // when refused, the status that says why
    bool outOfMemory = false;  // refused because memory ran out, which the log only names
    bool approximate = false;  // the value stands for an irrational number (a constant, a function)
};

// kFormulaErrorStatus followed by the engine's first error, and for a decimal comma
// ("440,5") the hint to write a point.
std::string formulaRefusal(const std::string& formula, const std::string& log);

// Never throws.
FormulaLock lockFormula(const std::string& formula);

// The pitch of La4 that `formula` locks to, as the notes and cents are named against it; or
// nothing, with the reason in `refusal`, when it is not a finite frequency above zero (too
// small or too large for a figure is said as such).
std::optional<double> referencePitch(const std::string& formula, std::string& refusal);

// The same, and whether the formula divided by zero on the way (N : 0 = N): the value stays
// the engine's, and the lock's note goes with it.
struct ReferencePitch {
    std::optional<double> hz;
    std::string refusal;
    bool zeroDivTrigger = false;
};
ReferencePitch readReferencePitch(const std::string& formula);

}  // namespace veltrano
