// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's banner and its table of named constants. Literal constants are rebuilt at each
// use; the computed ones are made once per process at their first use and then copied.
#include "formula/formula_engine.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "formula/function_library.h"

namespace veltrano {

namespace {

// Each call parses both texts again, so a caller gets a fresh value; G, for one, gives
// 66743/10^15.
BigFractionOm literal(const char* num, const char* den) {
    return BigFractionOm(BigIntOm::fromString(num), BigIntOm::fromString(den));
}

BigFractionOm integer(std::int32_t n) { return BigFractionOm(BigIntOm(n), BigIntOm(1)); }

// The named constants: the spellings a formula may use, and the value.
struct ConstantEntry {
    // Spellings are matched exactly and with case, so "pI" matches no entry and ends in the
    // unknown-name error.
    std::initializer_list<const char*> names;
    // Takes the engine only so that Ln2 can hand lnFrac its trigger and log; the other entries
    // ignore it.
    BigFractionOm (*value)(FormulaEngine& engine);
};

const ConstantEntry kConstants[] = {
    {{"Pi", "pi", "PI"}, [](FormulaEngine&) { return piFrac(); }},
    {{"e", "E"},
     [](FormulaEngine&) {
         // Computed on the first lookup, under that lookup's work allowance; since kPrecision is
         // fixed, one cached value serves every later formula.
         static const BigFractionOm value = eFrac(kPrecision);
         return value;
     }},
    {{"Phi", "phi"},
     [](FormulaEngine&) {
         static const BigFractionOm value = phiFrac(kPrecision);
         return value;
     }},
    {{"Rad2", "rad2"},
     [](FormulaEngine&) {
         static const BigFractionOm value = sqrtFrac(integer(2), kPrecision);
         return value;
     }},
    {{"Rad3", "rad3"},
     [](FormulaEngine&) {
         static const BigFractionOm value = sqrtFrac(integer(3), kPrecision);
         return value;
     }},
    {{"Ln2", "ln2"},
     [](FormulaEngine& engine) {
         // Only the first engine's trigger and log are passed, but lnFrac writes to them only for
         // a zero or negative argument, and 2 is neither.
         static const BigFractionOm value = lnFrac(integer(2), kPrecision, engine.zeroDivTrigger, engine.log);
         return value;
     }},
    {{"G"}, [](FormulaEngine&) { return literal("66743", "1000000000000000"); }},
    {{"M", "MassaSolare"}, [](FormulaEngine&) { return literal("1988409870698050731911960804878", "1"); }},
    {{"c"}, [](FormulaEngine&) { return literal("299792458", "1"); }},
    {{"hbar"}, [](FormulaEngine&) { return literal("1054571817", "10000000000000000000000000000000000000000000"); }},
    {{"kB"}, [](FormulaEngine&) { return literal("1380649", "100000000000000000000000000000"); }},
    {{"A"}, [](FormulaEngine&) { return literal("5291772109", "100000000000000000000"); }},
};

}  // namespace

FormulaEngine::FormulaEngine(std::string formulaText, std::ostream* logStream)
    : formula(std::move(formulaText)), log(logStream) {
    // The banner is written first, so it opens the log before anything parse writes.
    if (log != nullptr) *log << kBannerLine;
}

BigFractionOm lookupConstant(const std::string& name, FormulaEngine& engine) {
    // Table order decides the search; no spelling appears in two entries, so the first match is
    // the only one.
    for (const ConstantEntry& c : kConstants) {
        for (const char* n : c.names) {
            if (name == n) return c.value(engine);
        }
    }
    throw std::runtime_error("Errore Sintattico: Costante o funzione sconosciuta '" + name + "'");
}

}  // namespace veltrano
