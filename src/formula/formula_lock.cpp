// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock's step: evaluate, then refuse what the engine's log marks as an error.
#include "formula/formula_lock.h"

#include "formula/evaluate_formula.h"

namespace veltrano {

FormulaLock lockFormula(const std::string& formula) {
    FormulaLock lock;
    lock.fraction = evaluateFormula(formula, lock.log);
    lock.refused = lock.log.find("[ERRORE") != std::string::npos;
    return lock;
}

}  // namespace veltrano
