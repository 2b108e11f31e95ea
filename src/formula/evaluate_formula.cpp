// SPDX-License-Identifier: GPL-3.0-or-later
// The formula engine's front door: one engine and one in-memory log per call.
#include "formula/evaluate_formula.h"

#include <atomic>
#include <exception>
#include <sstream>

#include "formula/formula_engine.h"
#include "formula/parse_result.h"

namespace veltrano {

BigFraction evaluateFormula(const std::string& formula, std::string& log) {
    bool approximate = false;
    return evaluateFormula(formula, log, approximate);
}

BigFraction evaluateFormula(const std::string& formula, std::string& log, bool& approximate) {
    std::ostringstream stream;
    FormulaEngine engine(formula, &stream);
    const ParseResult r = engine.parse();
    log = stream.str();
    approximate = r.approximate;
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

const BigFraction& enginePhi() {
    static const BigFraction phi = [] {
        // A job being cancelled, or out of its time, when it first needs the value must not
        // end the computation.
        static const std::atomic<bool> never{false};
        const WorkCancelScope uncancelled(never);
        const WorkDeadlineScope unhurried(std::chrono::steady_clock::time_point::max());
        std::string log;
        return evaluateFormula("Phi", log);
    }();
    return phi;
}

}  // namespace veltrano
