// SPDX-License-Identifier: GPL-3.0-or-later
// BigFraction and BigFractionOm: construction and the N : 0 = N flag, reduce, the engine's
// fraction arithmetic with its 140-limb reduction rule, toDecimalString, parseScaledDecimal and
// the fraction as a double.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "big_int_printer.h"
#include "bigmath/big_fraction.h"

namespace veltrano {
namespace {

// Parses decimal text with BigInt::fromString, so a case table can state operands of any length as
// strings; om does the same for the engine-side BigIntOm.
BigInt big(const char* text) { return BigInt::fromString(text); }
BigIntOm om(const char* text) { return BigIntOm::fromString(text); }

// Prints the stored numerator and denominator exactly as they are, without reducing, so the tests
// can tell 6/4 apart from 3/2.
std::string show(const BigFraction& f) { return f.num.toString() + "/" + f.den.toString(); }
std::string show(const BigFractionOm& f) { return f.num.toString() + "/" + f.den.toString(); }

TEST(BigFractionTest, Construction) {
    struct Case {
        const char* num;
        const char* den;
        bool trigger;
        bool reduceNow;
        const char* expected;
        bool expectedTrigger;
    };
    // Each case gives the operands, the trigger passed in, and whether the reducing factory is
    // used. A zero denominator always gives N/1 with the flag set, whatever trigger is passed. A
    // zero numerator becomes 0/1 even without reduction. Without reduction, a negative denominator
    // only moves its sign: 3/-6 is stored as -3/6.
    const Case cases[] = {
        {"5", "0", false, false, "5/1", true},  // N : 0 = N
        {"0", "0", false, false, "0/1", true},
        {"0", "-7", false, false, "0/1", false},
        {"0", "123456789012345678901234567890", true, true, "0/1", true},
        {"3", "-6", false, false, "-3/6", false},
        {"3", "-6", false, true, "-1/2", false},
        {"-3", "-6", false, true, "1/2", false},
        {"6", "4", false, true, "3/2", false},
        {"6", "4", true, false, "6/4", true},
        {"-7", "0", false, true, "-7/1", true},
        {"1000000000000000000", "-4000000000000000000", false, true, "-1/4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + (c.reduceNow ? " reduced" : ""));
        // Picks between the reducing factory and the plain constructor, so both paths go through
        // the same table.
        const BigFraction f = c.reduceNow ? BigFraction::reduced(big(c.num), big(c.den), c.trigger)
                                          : BigFraction(big(c.num), big(c.den), c.trigger);
        EXPECT_EQ(show(f), c.expected);
        EXPECT_EQ(f.zeroDivTrigger, c.expectedTrigger);
        // The denominator stays positive on both paths, which is why the expected strings put any
        // minus sign on the numerator.
        EXPECT_EQ(f.den.sign, 1);
    }
}

TEST(BigFractionTest, ReduceRestoresTheInvariants) {
    BigFraction f(big("6"), big("4"));
    EXPECT_EQ(show(f), "6/4");
    f.reduce();
    EXPECT_EQ(show(f), "3/2");

    // Fields are public, so reduce also meets values nobody constructed.
    BigFraction g;
    g.num = big("3");
    g.den = big("-6");
    g.reduce();
    EXPECT_EQ(show(g), "-1/2");
    // A default BigInt as the denominator counts as zero: reduce applies the same N : 0 = N rule
    // as the constructor, turning -1/2 into -1/1 and setting the flag.
    g.den = BigInt();
    g.reduce();
    EXPECT_EQ(show(g), "-1/1");
    EXPECT_TRUE(g.zeroDivTrigger);
    g.num = BigInt();
    g.den = big("-9");
    // A zero numerator over -9 collapses to 0/1 rather than 0/-1 or 0/9.
    g.reduce();
    EXPECT_EQ(show(g), "0/1");
}

TEST(BigFractionTest, ToDecimalString) {
    struct Case {
        const char* num;
        const char* den;
        std::int32_t digits;
        std::string expected;
    };
    // Rounding is half away from zero at `digits` places. Trailing zeros are dropped, but one
    // fractional digit is always kept: 1/2 gives "0.5" and 432/1 gives "432.0". Worked example:
    // 999/1000 at 2 places is 0.999, which rounds to 1.00 and prints as "1.0".
    const Case cases[] = {
        {"1", "3", 80, "0." + std::string(80, '3')},
        {"2", "3", 80, "0." + std::string(79, '6') + "7"},
        {"1", "2", 80, "0.5"},
        {"432", "1", 80, "432.0"},
        {"0", "1", 80, "0.0"},
        {"-1", "3", 80, "-0." + std::string(80, '3')},
        {"1", "8", 2, "0.13"},  // half away from zero
        {"-1", "8", 2, "-0.13"},
        {"999", "1000", 2, "1.0"},
        {"1249", "10000", 2, "0.12"},
        {"7", "2", 2, "3.5"},
        {"-1", "300", 2, "-0.0"},  // the truncated scaled quotient is -3, not zero
        {"-1", "3000", 2, "0.0"},
        {"-22", "7", 1, "-3.1"},
        {"123456789012345678901", "1000", 3, "123456789012345678.901"},
        {"1", "7", 220, [] {  // 36 periods, then 1428|5... rounds up
             // Builds 216 repeating digits (36 copies of 142857) followed by the four remaining
             // digits, already rounded.
             std::string s = "0.";
             for (int i = 0; i < 36; ++i) s += "142857";
             return s + "1429";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.num) + "/" + c.den + " to " + std::to_string(c.digits));
        const BigFraction f(big(c.num), big(c.den));
        EXPECT_EQ(f.toDecimalString(c.digits), c.expected);
    }
}

TEST(BigFractionTest, ToDecimalStringOfAZeroDenominator) {
    BigFraction f(big("5"), big("2"));
    // Assigning the zero straight into the field skips the constructor's N/1 rewrite, so this
    // checks that toDecimalString returns "0.0" instead of dividing by zero.
    f.den = BigInt();
    EXPECT_EQ(f.toDecimalString(80), "0.0");
}

TEST(ParseScaledDecimalTest, Examples) {
    struct Case {
        const char* text;
        std::int32_t scale;
        const char* expected;
    };
    // As the cases show, a comma also serves as the decimal point. Spaces, tabs, newlines, letters
    // and any minus sign after the first digit are skipped. Digits past `scale` are truncated
    // toward zero. Text with no digits gives 0. Worked example: "\t-12\n345,678 9" at scale 2
    // keeps -12345.67, which is -1234567.
    const Case cases[] = {
        {"3.14159", 3, "3141"},
        {"-2,5", 3, "-2500"},
        {".5", 3, "500"},
        {"5.", 3, "5000"},
        {"1 000.5", 3, "1000500"},
        {"", 3, "0"},
        {"-", 3, "0"},
        {"abc", 3, "0"},
        {"+7", 3, "7000"},
        {" -0.0004", 3, "0"},  // truncated, and no negative zero
        {"-0.0019", 3, "-1"},
        {"1.2.3", 3, "123"},  // cut to "2.3" first, then the second point is dropped
        {"12-3", 0, "123"},
        {"1e5", 0, "15"},
        {"7.9", 0, "7"},
        {"\t-12\n345,678 9", 2, "-1234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at scale " + std::to_string(c.scale));
        const BigInt v = parseScaledDecimal(c.text, c.scale);
        EXPECT_EQ(v, big(c.expected));
    }
}

// toDecimalString then parseScaledDecimal at the same scale lands within half a unit of
// the last digit: |s * q - p * 10^N| * 2 <= q.
TEST(ParseScaledDecimalTest, ReadsBackToDecimalStringWithinHalfAUnit) {
    std::mt19937_64 rng(7);
    for (int iter = 0; iter < 300; ++iter) {
        // The scale runs from 1 to 120. The denominator is built from 1 + rng() % 999999937, so it
        // is never zero.
        const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 120);
        std::string ps = std::to_string(rng() % 1000000007);
        std::string qs = std::to_string(1 + rng() % 999999937);
        // Up to three more chunks of at most six digits each lengthen both terms, so some operands
        // span several limbs.
        for (std::uint64_t extra = rng() % 4; extra > 0; --extra) {
            ps += std::to_string(rng() % 1000000);
            qs += std::to_string(rng() % 1000000);
        }
        if (rng() & 1) ps = "-" + ps;
        const BigInt p = big(ps.c_str());
        const BigInt q = big(qs.c_str());
        const std::string text = BigFraction(p, q).toDecimalString(n);
        SCOPED_TRACE(ps + "/" + qs + " -> " + text);
        const BigInt s = parseScaledDecimal(text, n);
        // Multiplying |s/10^n - p/q| <= 1/(2*10^n) through by q*10^n gives this integer test, so
        // no rounding enters the check itself.
        const BigInt error = s.multiply(q).subtract(p.multiplyPow10(n)).abs();
        EXPECT_LE(error.multiplySmall(2).compareMagnitude(q), 0);
    }
}

TEST(BigFractionOmTest, ArithmeticKeepsUnreducedResults) {
    struct Case {
        const char* a;
        const char* b;
        char op;
        const char* expected;
        const char* reduced;
    };
    // Equal denominators only add or subtract numerators, giving 1/2 + 1/2 = 2/2. Otherwise the
    // terms are cross-multiplied: 5/4 + 3/8 = (5*8 + 3*4)/32 = 52/32. A zero result is still
    // normalized to 0/1.
    const Case cases[] = {
        {"1/2", "1/2", '+', "2/2", "1/1"},  // equal denominators: kept, no product
        {"1/2", "1/3", '+', "5/6", "5/6"},
        {"1/2", "1/2", '-', "0/1", "0/1"},
        {"1/2", "-1/3", '-', "5/6", "5/6"},
        {"-1/6", "1/6", '-', "-2/6", "-1/3"},
        {"2/3", "3/4", '*', "6/12", "1/2"},
        {"-2/3", "0/1", '*', "0/1", "0/1"},
        {"5/4", "3/8", '+', "52/32", "13/8"},
    };
    auto parse = [](const char* text) {
        const std::string s(text);
        // Splits at the first slash; each case string holds exactly one.
        const std::size_t slash = s.find('/');
        return BigFractionOm(om(s.substr(0, slash).c_str()), om(s.substr(slash + 1).c_str()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const BigFractionOm a = parse(c.a);
        const BigFractionOm b = parse(c.b);
        BigFractionOm r = c.op == '+'   ? BigFractionOm::add(a, b)
                          : c.op == '-' ? BigFractionOm::subtract(a, b)
                                        : BigFractionOm::multiply(a, b);
        EXPECT_EQ(show(r), c.expected);
        r.reduce();
        EXPECT_EQ(show(r), c.reduced);
    }
}

TEST(BigFractionOmTest, ConstructionAndZeroDenominator) {
    // The engine fraction follows the same construction rules: N : 0 gives N/1 with the flag, a
    // zero numerator gives 0/1, and the reducing factory moves both signs away, so -10/-15 becomes
    // 2/3.
    const BigFractionOm seven(om("7"), om("0"));
    EXPECT_EQ(show(seven), "7/1");
    EXPECT_TRUE(seven.zeroDivTrigger);
    const BigFractionOm zero(om("0"), om("-5"));
    EXPECT_EQ(show(zero), "0/1");
    EXPECT_FALSE(zero.zeroDivTrigger);
    const BigFractionOm reduced = BigFractionOm::reduced(om("-10"), om("-15"));
    EXPECT_EQ(show(reduced), "2/3");
}

TEST(BigFractionOmTest, TriggerPropagatesThroughEveryOperation) {
    const BigFractionOm plain(om("1"), om("3"));
    const BigFractionOm caught(om("2"), om("0"));  // flag set by the zero denominator
    ASSERT_TRUE(caught.zeroDivTrigger);
    // Runs all four flag combinations. For add, subtract and multiply alike, the result's flag is
    // the OR of the operands' flags.
    for (bool leftCaught : {false, true}) {
        for (bool rightCaught : {false, true}) {
            SCOPED_TRACE(std::to_string(leftCaught) + std::to_string(rightCaught));
            const BigFractionOm& a = leftCaught ? caught : plain;
            const BigFractionOm& b = rightCaught ? caught : plain;
            const bool expected = leftCaught || rightCaught;
            EXPECT_EQ(BigFractionOm::add(a, b).zeroDivTrigger, expected);
            EXPECT_EQ(BigFractionOm::subtract(a, b).zeroDivTrigger, expected);
            EXPECT_EQ(BigFractionOm::multiply(a, b).zeroDivTrigger, expected);
        }
    }
    // Once set, later arithmetic with clean operands keeps it, and so does reduce.
    BigFractionOm chain = BigFractionOm::multiply(caught, plain);
    chain = BigFractionOm::add(chain, plain);
    chain = BigFractionOm::subtract(plain, chain);
    chain = BigFractionOm::multiply(plain, chain);
    chain.reduce();
    EXPECT_TRUE(chain.zeroDivTrigger);
    // Even through a result that is zero.
    EXPECT_TRUE(BigFractionOm::subtract(caught, caught).zeroDivTrigger);
}

// An engine fraction reduces itself once its denominator has more than 140 limbs.
TEST(BigFractionOmTest, ReducesPast140Limbs) {
    // 10^(9*(limbs-1)) * 3 has exactly `limbs` limbs; numerator and denominator share 3.
    auto denominatorOf = [](std::int32_t limbs) { return BigIntOm(3).multiplyPow10(9 * (limbs - 1)); };
    // A denominator of exactly 140 limbs is not past the limit, so 6/(3*10^1251) stays unreduced.
    const BigFractionOm at140(BigIntOm(6), denominatorOf(140));
    EXPECT_EQ(at140.den.limbs.size(), 140u);
    EXPECT_EQ(at140.num, BigIntOm(6));

    // At 141 limbs the fraction reduces on construction. 6/(3*10^1260) is 2/10^1260, which is
    // 1/(5*10^1259).
    const BigFractionOm at141(BigIntOm(6), denominatorOf(141));
    EXPECT_EQ(at141.num, BigIntOm(1));
    EXPECT_EQ(at141.den, BigIntOm(1).multiplyPow10(9 * 140 - 1) * BigIntOm(5));  // 10^1260 / 2

    // A product that crosses the line is reduced as it is built.
    const BigFractionOm half(BigIntOm(3), denominatorOf(71));
    // Each factor's denominator has 71 limbs. The product's denominator, 9*10^1260, has 141 limbs,
    // so the common 9 is cancelled and 1/10^1260 is left.
    const BigFractionOm product = BigFractionOm::multiply(half, half);  // 9 / (9 * 10^1260)
    EXPECT_EQ(show(product), "1/1" + std::string(1260, '0'));

    // The generator side's fraction never reduces by itself.
    const BigFraction generatorSide(BigInt(6), BigInt(3).multiplyPow10(9 * 200));
    EXPECT_EQ(generatorSide.num, BigInt(6));
}

TEST(BigFractionTest, SharesTheArithmetic) {
    const BigFraction a(big("1"), big("4"));
    const BigFraction b(big("1"), big("6"), true);
    // 1/4 + 1/6 is cross-multiplied to (6 + 4)/24 and kept unreduced. The flag passed in for b
    // carries into the result.
    EXPECT_EQ(show(BigFraction::add(a, b)), "10/24");
    EXPECT_EQ(show(BigFraction::subtract(a, b)), "2/24");
    EXPECT_EQ(show(BigFraction::multiply(a, b)), "1/24");
    EXPECT_TRUE(BigFraction::add(a, b).zeroDivTrigger);
}

TEST(BigFractionToDouble, EdgesOfSignLengthAndRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string e320 = "1" + std::string(320, '0');
    const std::string e400 = "1" + std::string(400, '0');
    struct Case {
        std::string num, den;
        double expected;
    };
    // 10^320 alone exceeds the double range, but the ratio 10^320/10^13 = 10^307 fits, so the
    // result must not overflow through its terms. 10^400 over 1 gives infinity of either sign, and
    // 1 over 10^400 gives zero.
    const Case cases[] = {
        {"440", "1", 440.0},
        {"1", "4", 0.25},
        {"-7", "2", -3.5},
        {"7", "-2", -3.5},
        {"-7", "-2", 3.5},
        {"0", "5", 0.0},
        {"1000000000", "1", 1e9},           // two limbs over one
        {"1", "1000000000000000000", 1e-18},  // one limb over three
        {"123456789123456789123456789", "1000000000000000000", 123456789.123456789123456789},
        {e320, "10000000000000", 1e307},  // past the range alone, back within it by the ratio
        {e400, "1", inf},
        {"-" + e400, "1", -inf},
        {"1", e400, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num.substr(0, 30) + "/" + c.den.substr(0, 30));
        const double got = toDouble(BigInt::fromString(c.num), BigInt::fromString(c.den));
        // Infinities and zero are compared exactly. Other values may differ by a relative 1e-15, a
        // few units in the last place.
        if (std::isinf(c.expected) || c.expected == 0.0) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_NEAR(got, c.expected, 1e-15 * std::fabs(c.expected));
        }
    }
    // A zero denominator gives NaN, not an infinity.
    EXPECT_TRUE(std::isnan(toDouble(BigInt(3), BigInt(0))));
    // The BigFraction overload divides the stored numerator by the stored denominator.
    EXPECT_EQ(toDouble(BigFraction(BigInt(-3), BigInt(8))), -0.375);
}

// Against GMP's quotient of random terms of 1 to 60 digits, either sign.
TEST(BigFractionToDouble, MatchesGmpWithinAFewUnitsInTheLastPlace) {
    // The fixed seed makes every run draw the same 5000 pairs.
    std::mt19937_64 random(2027);
    std::uniform_int_distribution<int> length(1, 60);
    std::uniform_int_distribution<int> digit(0, 9);
    auto randomNumber = [&](bool nonZero) {
        std::string text(static_cast<std::size_t>(length(random)), '0');
        for (char& c : text) c = static_cast<char>('0' + digit(random));
        // The first digit is forced into 1..9, so no number has a leading zero.
        text[0] = static_cast<char>('1' + digit(random) % 9);
        // About one numerator in ten is replaced by zero, but the denominator never is.
        if (!nonZero && digit(random) == 0) text = "0";
        return (random() & 1U) ? "-" + text : text;
    };
    mpq_t q;
    mpq_init(q);
    for (int i = 0; i < 5000; ++i) {
        const std::string num = randomNumber(false);
        const std::string den = randomNumber(true);
        const std::string both = num + "/" + den;
        ASSERT_EQ(mpq_set_str(q, both.c_str(), 10), 0) << both;
        // Canonicalizing puts the sign on the numerator and removes common factors before GMP
        // converts the fraction.
        mpq_canonicalize(q);
        const double reference = mpq_get_d(q);
        const double got = toDouble(BigInt::fromString(num), BigInt::fromString(den));
        // A zero reference makes the tolerance zero, so a zero numerator must give exactly 0.0.
        ASSERT_NEAR(got, reference, 1e-15 * std::fabs(reference)) << both;
    }
    mpq_clear(q);
}

}  // namespace
}  // namespace veltrano
