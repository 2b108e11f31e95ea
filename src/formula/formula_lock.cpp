// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock's step: evaluate, then refuse what the engine's log marks as an error.
#include "formula/formula_lock.h"

#include <charconv>
#include <cmath>
#include <new>
#include <utility>

#include "formula/evaluate_formula.h"
#include "formula/formula_engine.h"

namespace veltrano {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The reference is read as a figure from its exact value cut to this many decimals.
constexpr std::int32_t kReferenceDecimals = 20;

// The text after "]: " on the log's first error line.
std::string firstError(const std::string& log) {
    const std::size_t line = log.find("[ERRORE");
    if (line == std::string::npos) return {};
    const std::size_t newline = log.find('\n', line);
    const std::size_t end = newline == std::string::npos ? log.size() : newline;
    const std::size_t colon = log.find("]: ", line);
    if (colon == std::string::npos || colon >= end) return {};
    return log.substr(colon + 3, end - colon - 3);
}

// The first number written with a decimal comma ("440,5"), or nothing.
std::string commaNumber(const std::string& formula) {
    for (std::size_t i = 1; i + 1 < formula.size(); ++i) {
        if (formula[i] != ',' || !isDigit(formula[i - 1]) || !isDigit(formula[i + 1])) continue;
        std::size_t first = i;
        while (first > 0 && (isDigit(formula[first - 1]) || formula[first - 1] == '.')) --first;
        std::size_t last = i + 1;
        while (last < formula.size() && isDigit(formula[last])) ++last;
        return formula.substr(first, last - first);
    }
    return {};
}

}  // namespace

std::string formulaRefusal(const std::string& formula, const std::string& log) {
    std::string text = kFormulaErrorStatus;
    const std::string error = firstError(log);
    if (!error.empty()) text += " " + error;
    const std::string comma = commaNumber(formula);
    if (!comma.empty()) {
        // Italian writing: dots group the thousands, the comma separates the decimals.
        std::string point;
        for (const char c : comma) {
            if (c != '.') point.push_back(c == ',' ? '.' : c);
        }
        if (!text.empty() && text.back() != '.') text += '.';
        text += " Per i decimali usa il punto: " + point + ", non " + comma + ".";
    }
    return text;
}

FormulaLock lockFormula(const std::string& formula) {
    FormulaLock lock;
    lock.fraction = evaluateFormula(formula, lock.log, lock.approximate);
    lock.refused = lock.log.find("[ERRORE") != std::string::npos;
    if (lock.refused) lock.refusal = formulaRefusal(formula, lock.log);
    // The engine writes every failure into its log, running out of memory too.
    lock.outOfMemory =
        lock.refused && lock.log.find(std::string(kParseErrorPrefix) + std::bad_alloc().what() + "\n") != std::string::npos;
    return lock;
}

ReferencePitch readReferencePitch(const std::string& formula) {
    ReferencePitch pitch;
    const FormulaLock lock = lockFormula(formula);
    if (lock.refused) {
        pitch.refusal = lock.refusal;
        return pitch;
    }
    pitch.zeroDivTrigger = lock.fraction.zeroDivTrigger;
    const std::string text = lock.fraction.toDecimalString(kReferenceDecimals);
    const bool positive = !lock.fraction.num.isZero() && !lock.fraction.num.isNegative();
    double hz = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
    if (positive && error == std::errc::result_out_of_range) {
        pitch.refusal = "il La4 di riferimento è una frequenza troppo grande: oltre 10^308 Hz non ha una cifra.";
    } else if (positive && error == std::errc() && !(hz > 0.0)) {
        pitch.refusal = "il La4 di riferimento è una frequenza troppo piccola: sotto 10^-" +
                        std::to_string(kReferenceDecimals) + " Hz non ha una cifra.";
    } else if (error != std::errc() || !std::isfinite(hz) || !(hz > 0.0)) {
        pitch.refusal = "il La4 di riferimento deve essere una frequenza maggiore di zero, non " + text + ".";
    } else {
        pitch.hz = hz;
    }
    return pitch;
}

std::optional<double> referencePitch(const std::string& formula, std::string& refusal) {
    ReferencePitch pitch = readReferencePitch(formula);
    if (!pitch.hz) refusal = std::move(pitch.refusal);
    return pitch.hz;
}

}  // namespace veltrano
