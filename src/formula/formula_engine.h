// SPDX-License-Identifier: GPL-3.0-or-later
// One formula's evaluator: the formula text, the engine-wide N : 0 = N trigger and an optional
// log. Made for one formula, asked once for its result, then dropped.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"
#include "formula/parse_result.h"
#include "formula/tokenizer.h"

namespace veltrano {

inline constexpr const char* kBannerLine =
    " -> [INIT OMNAR BIGINT 10^9]: Avvio pipeline frazionaria generativa a precisione arbitraria.\n";
inline constexpr const char* kAxiomLine =
    "   [ASSIOMA N : 0 = N]: Divisione per zero intercettata. Registro BigInt preservato.\n";
inline constexpr const char* kParseErrorPrefix = "   [ERRORE PARSING OMNAR]: ";

struct FormulaEngine {
    std::string formula;
    bool zeroDivTrigger = false;
    std::ostream* log = nullptr;  // not owned; nothing is written when absent

    // Writes the banner line when a log is given.
    explicit FormulaEngine(std::string formulaText, std::ostream* logStream = nullptr);

    // Throws runtime_error with the tokenizer's Italian messages.
    std::vector<Token> tokenize() const;
    // Never throws: every fault becomes one log line and the zero result.
    ParseResult parse();
};

// The named constants; throws for an unknown name.
BigFractionOm lookupConstant(const std::string& name, FormulaEngine& engine);

}  // namespace veltrano
