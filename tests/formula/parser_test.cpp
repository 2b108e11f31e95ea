// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation through the engine's front door: values, the N : 0 = N rule, the power rule, the
// function and constant tables, every parse message and the exact log text.
#include <gtest/gtest.h>

#include <gmp.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "formula/engine_arithmetic.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_engine.h"
#include "formula/parser.h"

namespace veltrano {
namespace {

// Captures everything a formula produces as text, so that the expectations compare strings.
struct Outcome {
    std::string num;
    std::string den;
    bool trigger = false;
    std::string log;
};

// Goes through evaluateFormula, which fills o.log with the banner and any later lines.
Outcome evaluate(const std::string& formula) {
    Outcome o;
    const BigFraction f = evaluateFormula(formula, o.log);
    o.num = f.num.toString();
    o.den = f.den.toString();
    o.trigger = f.zeroDivTrigger;
    return o;
}

const std::string kBanner = kBannerLine;
const std::string kAxiom = kAxiomLine;
// Same text that lnFrac writes for x ≤ 0.
const std::string kDomain = "   [ERRORE DOMINIO]: Logaritmo di argomento non positivo (x <= 0) intercettato.\n";
std::string errorLine(const std::string& message) { return "   [ERRORE PARSING OMNAR]: " + message + "\n"; }

// 2^3^2 = 2^9 shows that ^ groups to the right, and −2^2 = −4 shows that it binds tighter than
// unary minus. N : 0 = N: 5/0 gives 5, and 7/(2−2)·3 gives 21, both with the trigger. (−8)^(1/3)
// and 0^1001 take the exp-of-ln path, where ln faults to 0, so exp(0) gives 1.
TEST(Evaluator, ExactValues) {
    struct Case {
        const char* formula;
        const char* num;
        const char* den;
        bool trigger;
    };
    const Case cases[] = {
        {"2^3^2", "512", "1", false},
        {"-2^2", "-4", "1", false},
        {"2^-1", "1", "2", false},
        {"2 * -3", "-6", "1", false},
        {"8/4/2", "1", "1", false},
        {"8:4", "2", "1", false},
        {"2^10", "1024", "1", false},
        {"2^-2", "1", "4", false},
        {"0^0", "1", "1", false},
        {"0^1000", "0", "1", false},
        {"0^-1", "1", "1", true},
        {"5/0", "5", "1", true},
        {"7/(2-2) * 3", "21", "1", true},
        {"0/0", "0", "1", true},
        {"1/0 + 1/0", "2", "1", true},
        {"abs(-3/4)", "3", "4", false},
        {"ABS(3/-4)", "3", "4", false},
        {"c * c", "89875517873681764", "1", false},
        {"M", "1988409870698050731911960804878", "1", false},
        {"MassaSolare - M", "0", "1", false},
        {"+-+3", "-3", "1", false},
        {"2(3+1)", "8", "1", false},
        {"(1)(2)", "2", "1", false},
        {"[2]+{3}", "5", "1", false},
        {"0.1 + 0.2", "3", "10", false},
        {"2.50", "5", "2", false},
        {"hbar", "1054571817", "10000000000000000000000000000000000000000000", false},
        {"G", "66743", "1000000000000000", false},
        {"kB", "1380649", "100000000000000000000000000000", false},
        {"A", "5291772109", "100000000000000000000", false},
        {"exp(0)", "1", "1", false},
        {"ln(1)", "0", "1", false},
        {"sqrt(0)", "0", "1", false},
        {"sqrt(-4)", "0", "1", false},
        {"sqrt(4)", "2", "1", false},
        {"sin(0)", "0", "1", false},
        {"cos(0)", "1", "1", false},
        {"tan(0)", "0", "1", false},
        {"-5", "-5", "1", false},
        {"", "0", "1", false},
        {"   ", "0", "1", false},
        {"(-8)^(1/3)", "1", "1", true},
        {"0^1001", "1", "1", true},
        {"ln(0)", "0", "1", true},
        {"4/0 * 0", "0", "1", true},
    };
    // Every case runs on a fresh evaluation, so no trigger leaks from one formula to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const Outcome o = evaluate(c.formula);
        EXPECT_EQ(o.num, c.num);
        EXPECT_EQ(o.den, c.den);
        EXPECT_EQ(o.trigger, c.trigger);
    }
}

// Each division by zero adds its own axiom line, and lines appear in the order met: 1/0 + ) logs
// the axiom before the syntax error.
TEST(Evaluator, LogText) {
    struct Case {
        const char* formula;
        std::string log;
    };
    const Case cases[] = {
        {"", kBanner},
        {"   ", kBanner},
        {"432 * Phi / rad2", kBanner},
        {"1/0", kBanner + kAxiom},
        {"1/0 + 1/0", kBanner + kAxiom + kAxiom},
        {"2 +", kBanner + errorLine("Errore Sintattico: Token imprevisto ''")},
        {"1/0 + )", kBanner + kAxiom + errorLine("Errore Sintattico: Token imprevisto ')'")},
        {"ln(0)", kBanner + kDomain},
        {"ln(0) + ln(-2)", kBanner + kDomain + kDomain},
        {"(-8)^(1/3)", kBanner + kDomain},
        {"0^1001", kBanner + kDomain},
        {"log(0)", kBanner + kDomain},
        // The argument is evaluated, with its effects, before the name is looked up.
        {"foo(1/0)", kBanner + kAxiom + errorLine("Errore Sintattico: Funzione sconosciuta 'foo'")},
        {"zeta(1/0)", kBanner + kAxiom},
        {"0^-1", kBanner + kAxiom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(evaluate(c.formula).log, c.log);
    }
}

// Every syntax or lexing fault ends the evaluation with the banner, one error line, 0/1 and no
// trigger. 2e5 has no exponent notation and reads as 2 followed by the unknown name e5.
TEST(Evaluator, Messages) {
    struct Case {
        const char* formula;
        std::string message;
    };
    const Case cases[] = {
        {"(2", "Errore Sintattico: Manca parentesi chiusa ')'."},
        {"(2]", "Errore Sintattico: Manca parentesi chiusa ')'."},
        {"[2)", "Errore Sintattico: Manca parentesi chiusa ']'."},
        {"{2", "Errore Sintattico: Manca parentesi chiusa '}'."},
        {"sqrt(2", "Errore Sintattico: Chiusura parentesi errata per 'sqrt'."},
        {"sqrt(2]", "Errore Sintattico: Chiusura parentesi errata per 'sqrt'."},
        {"2)", "Errore Sintattico: Chiusura parentesi o token imprevisto ')'"},
        {"2 3 )", "Errore Sintattico: Chiusura parentesi o token imprevisto ')'"},
        {"2+", "Errore Sintattico: Token imprevisto ''"},
        {"2^", "Errore Sintattico: Token imprevisto ''"},
        {"()", "Errore Sintattico: Token imprevisto ')'"},
        {")(", "Errore Sintattico: Token imprevisto ')'"},
        {"2 * / 3", "Errore Sintattico: Token imprevisto '/'"},
        {"Sqrt(2)", "Errore Sintattico: Funzione sconosciuta 'Sqrt'"},
        {"LOG10(2)", "Errore Sintattico: Funzione sconosciuta 'LOG10'"},
        {"Pi(2)", "Errore Sintattico: Funzione sconosciuta 'Pi'"},
        {"pI", "Errore Sintattico: Costante o funzione sconosciuta 'pI'"},
        {"2e5", "Errore Sintattico: Costante o funzione sconosciuta 'e5'"},
        {"x = 2", "Errore Sintattico: Carattere non valido '='"},
        {"1.2.3", "Errore Sintattico: Doppio punto decimale."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const Outcome o = evaluate(c.formula);
        EXPECT_EQ(o.log, kBanner + errorLine(c.message));
        EXPECT_EQ(o.num, "0");
        EXPECT_EQ(o.den, "1");
        EXPECT_FALSE(o.trigger);
    }
}

// 61 nested parentheses still evaluate, while 62 are refused. Unary minus also deepens: 246 minus
// signs evaluate and 247 are refused, and parity decides the sign (246 gives 7, 245 gives −7).
TEST(Evaluator, DepthLimit) {
    const std::string tooDeep = kBanner + errorLine("Errore Sicurezza: Ricorsione troppo profonda.");
    auto nested = [](int n) { return std::string(n, '(') + "7" + std::string(n, ')'); };
    EXPECT_EQ(evaluate(nested(61)).num, "7");
    EXPECT_EQ(evaluate(nested(61)).log, kBanner);
    EXPECT_EQ(evaluate(nested(62)).log, tooDeep);
    auto negated = [](int n) { return std::string(n, '-') + "7"; };
    EXPECT_EQ(evaluate(negated(246)).num, "7");
    EXPECT_EQ(evaluate(negated(245)).num, "-7");
    EXPECT_EQ(evaluate(negated(247)).log, tooDeep);
    // The depth is per active call: a long flat formula is not deep.
    std::string flat = "1";
    // 1 + 1000 × (1) = 1001; the depth returns after each parenthesis closes.
    for (int i = 0; i < 1000; ++i) flat += "+(1)";
    EXPECT_EQ(evaluate(flat).num, "1001");
}

// Exponents count as integers only as they are held.
TEST(Evaluator, PowerRuleLooksAtTheHeldExponent) {
    // Only an integer exponent takes the exact path. 4/2, 2.0 and 0.5 all take the approximation,
    // which shows as a denominator other than 1, with no trigger and no extra log line.
    EXPECT_EQ(evaluate("2^2").num, "4");
    EXPECT_EQ(evaluate("2^2").den, "1");
    for (const char* formula : {"2^(4/2)", "2^2.0", "2^0.5"}) {
        SCOPED_TRACE(formula);
        const Outcome o = evaluate(formula);
        EXPECT_NE(o.den, "1");
        EXPECT_FALSE(o.trigger);
        EXPECT_EQ(o.log, kBanner);
    }
    const BigFraction approx4 = [] {
        std::string log;
        return evaluateFormula("2^(4/2)", log);
    }();
    // The approximation of 2^(4/2) is within half a unit of the 500th decimal of 4, so it prints
    // as 4.0.
    EXPECT_EQ(approx4.toDecimalString(500), "4.0");  // within half a unit of the 500th decimal

    // 2^1000 is exact; 2^1001 is an approximation (exp of 1001 ln 2) within 10^-500 relative.
    mpz_t p;
    mpz_init(p);
    mpz_ui_pow_ui(p, 2, 1000);
    char* text = mpz_get_str(nullptr, 10, p);
    EXPECT_EQ(evaluate("2^1000").num, text);
    EXPECT_EQ(evaluate("2^1000").den, "1");
    EXPECT_EQ(evaluate("2^-1000").num, "1");
    EXPECT_EQ(evaluate("2^-1000").den, text);
    const Outcome big = evaluate("2^1001");
    EXPECT_NE(big.den, "1");
    mpz_t num, den, exact, err;
    mpz_inits(num, den, exact, err, nullptr);
    mpz_set_str(num, big.num.c_str(), 10);
    mpz_set_str(den, big.den.c_str(), 10);
    mpz_mul_2exp(exact, p, 1);
    mpz_mul(exact, exact, den);  // 2^1001 * den
    mpz_sub(err, num, exact);
    mpz_abs(err, err);
    mpz_ui_pow_ui(p, 10, 500);
    mpz_mul(err, err, p);
    // The check is |num − 2^1001·den| · 10^500 < 2^1001·den, which is |num/den − 2^1001| / 2^1001
    // < 10^−500 without any division.
    EXPECT_LT(mpz_cmp(err, exact), 0) << "relative error above 10^-500";
    std::free(text);
    mpz_clears(p, num, den, exact, err, nullptr);
}

// The exact power of a 537-digit approximation passes the digit bound long before its value
// is large: such powers go through exp and ln, as the non-integer exponent does, and say so.
// Exact rational bases keep the exact power and its bound.
TEST(Evaluator, PowerOfAnApproximationPastTheDigitBound) {
    // Raising a held approximation such as e to 100 must give exactly what the approximate path
    // gives for 100.0 and log kApproximatePowerLine. An odd power of −e keeps the minus sign; an
    // even one drops it.
    const std::string approximateLine = kApproximatePowerLine;
    struct Case {
        const char* formula;
        const char* sameAs;
    };
    for (const Case& c : {Case{"e^100", "e^100.0"}, Case{"Pi^56", "Pi^56.0"}, Case{"zeta(3)^60", "zeta(3)^60.0"},
                          Case{"(2*e)^100", "(2*e)^100.0"}, Case{"e^-100", "e^-100.0"},
                          Case{"(-e)^101", "-(e^101.0)"}, Case{"(-e)^100", "e^100.0"}}) {
        SCOPED_TRACE(c.formula);
        const Outcome o = evaluate(c.formula);
        const Outcome expected = evaluate(c.sameAs);
        EXPECT_EQ(o.num, expected.num);
        EXPECT_EQ(o.den, expected.den);
        EXPECT_EQ(o.log, kBanner + approximateLine);
    }
    // A small power of e stays within the bound and stays exact without the extra line. The exact
    // rational (3/7)^1000 also passes silently, while (10^1000)^1000 still hits the digit bound.
    EXPECT_EQ(evaluate("e^2").log, kBanner);  // within the bound: exact
    EXPECT_EQ(evaluate("(10^1000)^1000").log, kBanner + errorLine(kTooManyDigitsMessage));
    EXPECT_EQ(evaluate("(3/7)^1000").log, kBanner);
}

// zeta with 5 or 0 gives the value of zeta(3), so its argument does not change the value. log10 is
// log, and rad2 is sqrt(2). Only listed spellings are accepted: Sqrt and pI are rejected in
// Messages, so there is no general case folding.
TEST(Evaluator, FunctionAndConstantAliases) {
    const std::pair<const char*, const char*> same[] = {
        {"zeta(5)", "zeta(3)"}, {"ZETA(0)", "zeta(3)"},   {"pi", "Pi"},         {"PI", "Pi"},
        {"E", "e"},             {"phi", "Phi"},           {"Rad2", "rad2"},     {"Rad3", "rad3"},
        {"Ln2", "ln2"},         {"ln2", "ln(2)"},         {"LN(3)", "ln(3)"},   {"SQRT(2)", "sqrt(2)"},
        {"EXP(2)", "exp(2)"},   {"SIN(2)", "sin(2)"},     {"COS(2)", "cos(2)"}, {"TAN(2)", "tan(2)"},
        {"LOG(2)", "log(2)"},   {"log10(2)", "log(2)"},   {"rad2", "sqrt(2)"},
    };
    for (const auto& [a, b] : same) {
        SCOPED_TRACE(std::string(a) + " vs " + b);
        const Outcome x = evaluate(a);
        const Outcome y = evaluate(b);
        EXPECT_EQ(x.num, y.num);
        EXPECT_EQ(x.den, y.den);
        EXPECT_EQ(x.log, kBanner);
    }
}

// zeta(1/0) keeps the trigger from its argument, and a failed parse keeps a trigger set before the
// fault even though its value falls to zero.
TEST(Evaluator, TriggerSurvivesAndResets) {
    const Outcome zeta = evaluate("zeta(1/0)");
    EXPECT_TRUE(zeta.trigger);
    EXPECT_EQ(zeta.num, evaluate("zeta(3)").num);
    const Outcome failed = evaluate("1/0 + )");
    EXPECT_TRUE(failed.trigger);
    EXPECT_EQ(failed.num, "0");
    // A fresh evaluation starts clean.
    const Outcome next = evaluate("1");
    EXPECT_FALSE(next.trigger);
    EXPECT_EQ(next.log, kBanner);
}

// The constructor writes the banner before parse. parse sets zeroDivTrigger on both the engine and
// the result, and appends the axiom line.
TEST(Engine, BannerAndOptionalLog) {
    std::ostringstream log;
    FormulaEngine engine("1/0", &log);
    EXPECT_EQ(log.str(), kBanner);
    EXPECT_FALSE(engine.zeroDivTrigger);
    const ParseResult r = engine.parse();
    EXPECT_TRUE(engine.zeroDivTrigger);
    EXPECT_TRUE(r.zeroDivTrigger);
    EXPECT_EQ(log.str(), kBanner + kAxiom);

    // With no log stream, a failed parse still returns 0/1.
    FormulaEngine silent("2 + )");
    const ParseResult s = silent.parse();
    EXPECT_EQ(s.numText, "0");
    EXPECT_EQ(s.denText, "1");
}

// Constants keep their held denominators: 10^536 for e, π, √2 and √3, 2 · 10^536 for φ from its (1
// + √5) / 2 form, and 10^43 for hbar. c is an integer.
TEST(Engine, ConstantsKeepTheirHeldForm) {
    FormulaEngine engine("");
    const std::string scale536 = "1" + std::string(536, '0');
    struct Case {
        const char* name;
        std::string den;
    };
    const Case cases[] = {
        {"e", scale536}, {"Pi", scale536}, {"Phi", "2" + std::string(536, '0')}, {"rad2", scale536},
        {"rad3", scale536}, {"hbar", "1" + std::string(43, '0')}, {"c", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BigFractionOm v = lookupConstant(c.name, engine);
        EXPECT_EQ(v.den.toString(), c.den);
        EXPECT_FALSE(v.zeroDivTrigger);
    }
    EXPECT_EQ(lookupConstant("hbar", engine).num.toString(), "1054571817");
    // Copies: changing one leaves the table alone.
    BigFractionOm pi = lookupConstant("pi", engine);
    pi.num = BigIntOm(1);
    EXPECT_EQ(lookupConstant("Pi", engine).den.toString(), scale536);
    EXPECT_NE(lookupConstant("Pi", engine).num.toString(), "1");
}

}  // namespace
}  // namespace veltrano
