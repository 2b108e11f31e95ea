// SPDX-License-Identifier: GPL-3.0-or-later
// The recursive-descent parser that evaluates as it parses, with the N : 0 = N division,
// the power rule and the function table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "formula/formula_engine.h"
#include "formula/tokenizer.h"

namespace veltrano {

// More active parsing calls than this raise kTooDeepMessage.
inline constexpr std::int32_t kMaxParseDepth = 250;
inline constexpr const char* kTooDeepMessage = "Errore Sicurezza: Ricorsione troppo profonda.";
// Integer exponents up to this magnitude are multiplied out exactly.
inline constexpr std::uint64_t kMaxExactExponent = 1000;

inline constexpr const char* kApproximatePowerLine =
    "   [POTENZA APPROSSIMATA]: Potenza intera di un valore approssimato oltre 30000 cifre: "
    "calcolata come exp(n ln x).\n";

// A parsed value, and whether it is an approximation: a constant, a function result, or
// arithmetic on one. Only integer powers of approximations may leave the exact path.
struct ParsedValue {
    BigFractionOm value;
    bool approximate = false;
};

struct ParseCursor {
    const std::vector<Token>& tokens;
    FormulaEngine& engine;
    std::uint64_t position = 0;
    std::int32_t depth = 0;

    const Token& current() const { return tokens[position]; }
    void advance() {
        if (position + 1 < tokens.size()) ++position;
    }
};

ParsedValue parseExpression(ParseCursor& cursor);
ParsedValue parseTerm(ParseCursor& cursor);
ParsedValue parseFactor(ParseCursor& cursor);
ParsedValue parsePrimary(ParseCursor& cursor);

// a / b; a zero divisor gives a itself with its flag set, sets the engine's trigger and logs.
BigFractionOm divideWithAxiom(const BigFractionOm& a, const BigFractionOm& b, FormulaEngine& engine);
// n successive multiplications of 1/1 by a, each reduced only past 140 limbs of denominator.
BigFractionOm repeatedProduct(const BigFractionOm& a, std::uint64_t n, bool trigger);
// base^exponent: exactly for an integer exponent up to kMaxExactExponent, through exp and ln
// otherwise, and also when base is an approximation whose exact power would pass the digit
// bound (logged with kApproximatePowerLine).
ParsedValue power(const ParsedValue& base, const BigFractionOm& exponent, FormulaEngine& engine);
BigFractionOm callFunction(const std::string& name, const BigFractionOm& argument, FormulaEngine& engine);

}  // namespace veltrano
