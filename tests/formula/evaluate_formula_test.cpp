// SPDX-License-Identifier: GPL-3.0-or-later
// The front door as the window uses it, and the safety bounds: a runaway formula ends in one
// "Errore Sicurezza" log line with the zero value, while values just inside evaluate.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formula/engine_arithmetic.h"
#include "formula/evaluate_formula.h"
#include "formula/formula_engine.h"
#include "formula/formula_lock.h"

namespace veltrano {
namespace {

const std::string kBanner = kBannerLine;

TEST(EvaluateFormula, FrontDoorGuarantees) {
    std::string log = "old text";
    BigFraction r = evaluateFormula("432 * Phi / rad2", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_FALSE(r.zeroDivTrigger);
    EXPECT_EQ(r.toDecimalString(20), "494.26105203447923312646");
    // In lowest terms: 314/100 leaves as 157/50.
    r = evaluateFormula("3.14", log);
    EXPECT_EQ(r.num.toString(), "157");
    EXPECT_EQ(r.den.toString(), "50");
    r = evaluateFormula("-5", log);
    EXPECT_EQ(r.num.toString(), "-5");
    r = evaluateFormula("1/0", log);
    EXPECT_EQ(log, kBanner + kAxiomLine);
    EXPECT_TRUE(r.zeroDivTrigger);
    r = evaluateFormula("1", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_FALSE(r.zeroDivTrigger);
}

// Random texts from the formula alphabet: nothing escapes, and every answer keeps the
// front door's promises (banner first, lowest terms, 0/1 after a fault).
TEST(EvaluateFormula, RandomTextsKeepThePromises) {
    const std::string pieces[] = {"0", "1", "2", "7", "10", ".", "5.", ".5", "+", "-", "*", "/", ":", "^",
                                  "(", ")", "[", "]", "{", "}", " ", "Pi", "e", "Phi", "rad2", "ln2",
                                  "sqrt(", "ln(", "exp(", "sin(", "cos(", "tan(", "log(", "abs(", "zeta(",
                                  "x", ",", "_", "c", "G", "1000", "1001", "0.25"};
    std::mt19937_64 rng(4095);
    for (int i = 0; i < 1500; ++i) {
        std::string formula;
        const int count = 1 + static_cast<int>(rng() % 14);
        for (int j = 0; j < count; ++j) formula += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        SCOPED_TRACE(formula);
        std::string log;
        BigFraction r;
        ASSERT_NO_THROW(r = evaluateFormula(formula, log));
        ASSERT_EQ(log.rfind(kBanner, 0), 0u);
        EXPECT_EQ(r.den.sign, 1);
        EXPECT_FALSE(r.den.isZero());
        if (log.find("[ERRORE PARSING OMNAR]") != std::string::npos) {
            EXPECT_TRUE(r.num.isZero());
            EXPECT_EQ(r.den.toString(), "1");
        }
        if (r.num.isZero()) {
            EXPECT_EQ(r.den.toString(), "1");
        } else {
            EXPECT_EQ(BigInt::gcd(r.num, r.den).toString(), "1");
        }
        // Every line ends with a line feed and the banner is the only one with one leading blank.
        EXPECT_EQ(log.back(), '\n');
        EXPECT_EQ(log.find("\n -> ", 1), std::string::npos);
    }
}

std::string securityLine(const char* message) { return kBanner + kParseErrorPrefix + message + "\n"; }

// A refused lock says which fault the engine met first, and how to write a decimal point.
TEST(FormulaLock, RefusalNamesTheFirstErrorAndTheDecimalComma) {
    struct Case {
        const char* formula;
        const char* refusal;
    };
    const Case cases[] = {
        {"2 +", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''"},
        {"e3 * 2", "Errore nella formula: controlla la sintassi. Errore Sintattico: Costante o funzione sconosciuta 'e3'"},
        {"exp(30000)",
         "Errore nella formula: controlla la sintassi. Errore Sicurezza: Argomento di exp troppo grande (oltre 20000 in "
         "valore assoluto)."},
        {"ln(0)",
         "Errore nella formula: controlla la sintassi. Logaritmo di argomento non positivo (x <= 0) intercettato."},
        // The first of two faults; a division by zero alone is no fault.
        {"1/0 + )", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ')'"},
        {"440,5",
         "Errore nella formula: controlla la sintassi. Errore Sintattico: Carattere non valido ','. Per i decimali usa "
         "il punto: 440.5, non 440,5."},
        {"2 * 1.000,25 + 1",
         "Errore nella formula: controlla la sintassi. Errore Sintattico: Carattere non valido ','. Per i decimali usa "
         "il punto: 1000.25, non 1.000,25."},
        {"max(1, 2)", "Errore nella formula: controlla la sintassi. Errore Sintattico: Carattere non valido ','"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const FormulaLock lock = lockFormula(c.formula);
        EXPECT_TRUE(lock.refused);
        EXPECT_EQ(lock.refusal, c.refusal);
    }
    const FormulaLock fine = lockFormula("1/0");
    EXPECT_FALSE(fine.refused);
    EXPECT_EQ(fine.refusal, "");
}

TEST(SafetyBounds, RunawayFormulasEndInOneSecurityLine) {
    const std::string manyLogs = [] {
        std::string f = "ln(3)";
        for (int i = 0; i < 679; ++i) f += "+ln(3)";
        return f;
    }();
    struct Case {
        std::string formula;
        const char* message;
    };
    const Case cases[] = {
        {"(10^1000)^1000", kTooManyDigitsMessage},
        {"((10^1000)^1000)^1000", kTooManyDigitsMessage},
        {"(10^1000)^29 * 10^1000", kTooManyDigitsMessage},
        {"(10^1000)^30 / 3", kTooManyDigitsMessage},
        {"1 / (10^1000)^30", kTooManyDigitsMessage},
        {"exp(20000.5)", kExpArgumentMessage},
        {"exp(-20001)", kExpArgumentMessage},
        {"2^1000^1000", kExpArgumentMessage},
        {"10^100000", kExpArgumentMessage},
        {manyLogs, kTooMuchWorkMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula.substr(0, 40));
        std::string log;
        const BigFraction r = evaluateFormula(c.formula, log);
        EXPECT_EQ(log, securityLine(c.message));
        EXPECT_TRUE(r.num.isZero());
        EXPECT_FALSE(r.zeroDivTrigger);
    }
    // A division by zero before the fault still shows in the trigger.
    std::string log;
    EXPECT_TRUE(evaluateFormula("1/0 + (10^1000)^1000", log).zeroDivTrigger);
}

TEST(SafetyBounds, ValuesJustInsideEvaluate) {
    std::string log;
    BigFraction r = evaluateFormula("(10^1000)^29 * 10^999", log);  // 30000 digits
    EXPECT_EQ(log, kBanner);
    EXPECT_EQ(r.num.toString(), "1" + std::string(29999, '0'));

    // 20000-digit numerator and denominator, both growing at every step.
    r = evaluateFormula("(99999999999999999999/99999999999999999997)^1000", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_EQ(r.num.toString().size(), 20000u);
    EXPECT_EQ(r.den.toString().size(), 20000u);
    EXPECT_EQ(r.toDecimalString(30), "1.00000000000000002");

    r = evaluateFormula("exp(20000)", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_EQ(r.toDecimalString(0).size(), 8686u + 2);  // 8686 integer digits, ".0"
    r = evaluateFormula("exp(-20000)", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_TRUE(r.num.isZero());
    r = evaluateFormula("exp(-10000) * exp(10000)", log);
    EXPECT_EQ(log, kBanner);

    r = evaluateFormula("ln(10^5000)", log);
    EXPECT_EQ(r.toDecimalString(20), "11512.92546497022842008996");
    r = evaluateFormula("sqrt((10^1000)^25)", log);
    EXPECT_EQ(r.num.toString(), "1" + std::string(12500, '0'));
    r = evaluateFormula("sin(10^1000)^2 + cos(10^1000)^2", log);
    EXPECT_EQ(log, kBanner);
    EXPECT_EQ(r.toDecimalString(500), "1.0");
}

}  // namespace
}  // namespace veltrano
