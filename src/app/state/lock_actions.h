// SPDX-License-Identifier: GPL-3.0-or-later
// "1. AGGANCIO DIRETTO FORMULA": the formula's exact fraction becomes the tone's frequency.
#pragma once

#include "app/state/app_state.h"
#include "formula/formula_lock.h"

namespace veltrano {

inline constexpr const char* kDirectLockStatus = "Aggancio diretto completato: frazione esatta generata da ParserOmnar.";
inline constexpr const char* kDirectLockTriggerStatus = "Aggancio diretto completato (Trigger N:0=N rilevato!).";

// Stops a capture and empties the convergence table whatever the outcome; refuses a
// formula whose log reports an error, leaving the generator and the state texts as they were.
void directLock(AppState& app);

// The lock's two halves: the evaluation owns its input and touches no state, so it can run
// away from the frame; applying it is the rest of the lock.
// The evaluation is the shared lock step, lockFormula.
void applyDirectLock(AppState& app, const FormulaLock& lock);

// Both locks' common step: the generator locked to num/den at "Clock / SR (Hz)" (with the
// crossfade, and the scope rebuilt). Returns the status to show: `lockedStatus`, or the
// warning of a tone past half the rate.
std::string lockGenerator(AppState& app, const BigInt& num, const BigInt& den, GeneratorSource source,
                          std::string lockedStatus);

}  // namespace veltrano
