// The engine's banner and its table of named constants. Literal constants are rebuilt at each
// use; the computed ones are made once per process at their first use and then copied.
#include "formula/formula_engine.h"

#include <stdexcept>
#include <utility>

#include "formula/function_library.h"

namespace veltrano {

namespace {

BigFractionOm literal(const char* num, const char* den) {
    return BigFractionOm(BigIntOm::fromString(num), BigIntOm::fromString(den), false, false);
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

}  // namespace

FormulaEngine::FormulaEngine(std::string formulaText, std::ostream* logStream)
    : formula(std::move(formulaText)), log(logStream) {
    if (log != nullptr) *log << kBannerLine;
}

BigFractionOm lookupConstant(const std::string& name, FormulaEngine& engine) {
    if (isOneOf(name, {"Pi", "pi", "PI"})) return piFrac();
    if (isOneOf(name, {"e", "E"})) {
        static const BigFractionOm value = eFrac(kPrecision);
        return value;
    }
    if (isOneOf(name, {"Phi", "phi"})) {
        static const BigFractionOm value = phiFrac(kPrecision);
        return value;
    }
    if (isOneOf(name, {"Rad2", "rad2"})) {
        static const BigFractionOm value = sqrtFrac(BigFractionOm(BigIntOm(2), BigIntOm(1)), kPrecision);
        return value;
    }
    if (isOneOf(name, {"Rad3", "rad3"})) {
        static const BigFractionOm value = sqrtFrac(BigFractionOm(BigIntOm(3), BigIntOm(1)), kPrecision);
        return value;
    }
    if (isOneOf(name, {"Ln2", "ln2"})) {
        static const BigFractionOm value =
            lnFrac(BigFractionOm(BigIntOm(2), BigIntOm(1)), kPrecision, engine.zeroDivTrigger, engine.log);
        return value;
    }
    if (name == "G") return literal("66743", "1000000000000000");
    if (isOneOf(name, {"M", "MassaSolare"})) return literal("1988409870698050731911960804878", "1");
    if (name == "c") return literal("299792458", "1");
    if (name == "hbar") return literal("1054571817", "10000000000000000000000000000000000000000000");
    if (name == "kB") return literal("1380649", "100000000000000000000000000000");
    if (name == "A") return literal("5291772109", "100000000000000000000");
    throw std::runtime_error("Errore Sintattico: Costante o funzione sconosciuta '" + name + "'");
}

}  // namespace veltrano
