// SPDX-License-Identifier: GPL-3.0-or-later
// The formula engine's front door: one engine and one in-memory log per call.
#include "formula/evaluate_formula.h"

#include <exception>
#include <sstream>

#include "formula/formula_engine.h"
#include "formula/parse_result.h"

namespace veltrano {

BigFraction evaluateFormula(const std::string& formula, std::string& log) {
    std::ostringstream stream;
    FormulaEngine engine(formula, &stream);
    const ParseResult r = engine.parse();
    log = stream.str();
    if (!r.numText.empty() && !r.denText.empty()) {
        try {
            // The texts are already in lowest terms: asking for a reduction would only run a
            // gcd that finds 1, at a cost quadratic in the length.
            return BigFraction(BigInt::fromString(r.numText), BigInt::fromString(r.denText), r.zeroDivTrigger);
        } catch (const std::exception&) {
            // fall back to the bounded approximation below
        }
    }
    return BigFraction::reduced(BigInt::fromString(u128ToDecimal(r.value128.num)),
                                BigInt::fromString(u128ToDecimal(r.value128.den)), r.zeroDivTrigger);
}

}  // namespace veltrano
