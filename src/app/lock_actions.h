// "1. AGGANCIO DIRETTO FORMULA": the formula's exact fraction becomes the tone's frequency.
#pragma once

#include <string>

#include "app/app_state.h"
#include "bigmath/big_fraction.h"

namespace veltrano {

inline constexpr const char* kFormulaErrorStatus = "Errore nella formula: controlla la sintassi.";
inline constexpr const char* kDirectLockStatus = "Aggancio diretto completato: frazione esatta generata da ParserOmnar.";
inline constexpr const char* kDirectLockTriggerStatus = "Aggancio diretto completato (Trigger N:0=N rilevato!).";

// Stops a capture and empties the convergence table whatever the outcome; refuses a
// formula whose log reports an error, leaving the generator and the state texts as they were.
void directLock(AppState& app);

// The lock's two halves: the evaluation owns its input and touches no state, so it can run
// away from the frame; applying it is the rest of the lock.
struct DirectLockResult {
    bool formulaError = false;
    BigFraction value;
};
DirectLockResult evaluateDirectLock(const std::string& formula);
void applyDirectLock(AppState& app, const DirectLockResult& result);

}  // namespace veltrano
