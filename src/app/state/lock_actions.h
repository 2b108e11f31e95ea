// SPDX-License-Identifier: GPL-3.0-or-later
// "1. AGGANCIO DIRETTO FORMULA": the formula's exact fraction becomes the tone's frequency.
#pragma once

#include "app/state/app_state.h"
#include "formula/formula_lock.h"

namespace veltrano {

inline constexpr const char* kDirectLockStatus = "Aggancio diretto completato: frazione esatta generata da ParserOmnar.";
inline constexpr const char* kDirectLockTriggerStatus = "Aggancio diretto completato (Trigger N:0=N rilevato!).";

// The lock's second half, after its job has run the shared lock step (lockFormula): empties
// the convergence table whatever the outcome; a refused formula leaves the generator and the
// state texts as they were.
void applyDirectLock(AppState& app, const FormulaLock& lock);

// Both locks' common step: the generator locked to num/den at "Clock / SR (Hz)" through the
// hand-over. Returns the status to show: `lockedStatus`, or the warning of a tone past half
// the rate.
std::string lockGenerator(AppState& app, const BigInt& num, const BigInt& den, GeneratorSource source,
                          std::string lockedStatus);

}  // namespace veltrano
