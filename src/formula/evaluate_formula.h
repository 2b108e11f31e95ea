// SPDX-License-Identifier: GPL-3.0-or-later
// The one door between the formula engine and the rest of the tool: formula text in,
// a reduced BigFraction and the engine's whole log out. The engine's own number types
// never leave the formula folder; the value crosses over as decimal text.
#pragma once

#include <string>

#include "bigmath/big_fraction.h"

namespace veltrano {

// Never throws. A faulty formula gives 0/1 and a log holding "[ERRORE".
BigFraction evaluateFormula(const std::string& formula, std::string& log);
// The same, and whether the value is an approximation (a constant or a function went into it).
BigFraction evaluateFormula(const std::string& formula, std::string& log, bool& approximate);

// The engine's own Phi as an exact fraction: the ratio of the "Phi Aurea" partial, which the
// generator is handed. Computed once for the whole process.
const BigFraction& enginePhi();

}  // namespace veltrano
