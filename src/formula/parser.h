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

BigFractionOm parseExpression(ParseCursor& cursor);
BigFractionOm parseTerm(ParseCursor& cursor);
BigFractionOm parseFactor(ParseCursor& cursor);
BigFractionOm parsePrimary(ParseCursor& cursor);

// a / b; a zero divisor gives a itself with its flag set, sets the engine's trigger and logs.
BigFractionOm divideWithAxiom(const BigFractionOm& a, const BigFractionOm& b, FormulaEngine& engine);
// n successive multiplications of 1/1 by a, each reduced only past 140 limbs of denominator.
BigFractionOm repeatedProduct(const BigFractionOm& a, std::uint64_t n, bool trigger);
BigFractionOm power(const BigFractionOm& base, const BigFractionOm& exponent, FormulaEngine& engine);
BigFractionOm callFunction(const std::string& name, const BigFractionOm& argument, FormulaEngine& engine);

}  // namespace veltrano
