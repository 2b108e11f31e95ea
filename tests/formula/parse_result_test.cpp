// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's result: reduced texts, the 10^36-bounded approximation and its convergents.
#include <gtest/gtest.h>

#include <gmp.h>

#include <string>

#include "formula/parse_result.h"

namespace veltrano {
namespace {

// Builds a fraction from decimal texts with an optional trigger, for values wider than any machine
// integer.
BigFractionOm parseFrac(const std::string& num, const std::string& den, bool trigger = false) {
    return BigFractionOm(BigIntOm::fromString(num), BigIntOm::fromString(den), trigger);
}

// 10^36 is the bound on both parts of the 128-bit approximation.
const std::string kTen36 = "1" + std::string(36, '0');

// numText and denText are the reduced exact fraction, while value128 holds the magnitude's best
// fraction within 10^36. The sign is dropped (−7/2 gives 7/2). For (10^37 + 1)/10 = 10^36 + 1/10,
// the first convergent 10^36/1 fits and the next one (a1 = 10) exceeds the bound. 10^36 + 1 is
// already too large, so it gives 0/1.
TEST(ParseResult, Conversions) {
    struct Case {
        std::string num, den;
        std::string numText, denText;
        std::string value128Num, value128Den;
    };
    const Case cases[] = {
        {"314", "100", "157", "50", "157", "50"},
        {"1", "3", "1", "3", "1", "3"},
        {"-7", "2", "-7", "2", "7", "2"},
        {"0", "5", "0", "1", "0", "1"},
        {kTen36, "1", kTen36, "1", kTen36, "1"},
        {kTen36 + "1", "10", kTen36 + "1", "10", kTen36, "1"},
        {"1" + std::string(35, '0') + "1", "1", "1" + std::string(35, '0') + "1", "1", "0", "1"},
        {"1" + std::string(40, '0'), "1", "1" + std::string(40, '0'), "1", "0", "1"},
        {"1", "1" + std::string(40, '0'), "1", "1" + std::string(40, '0'), "0", "1"},
        {"-1", kTen36, "-1", kTen36, "1", kTen36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num + "/" + c.den);
        const ParseResult r = toParseResult(parseFrac(c.num, c.den));
        EXPECT_EQ(r.numText, c.numText);
        EXPECT_EQ(r.denText, c.denText);
        EXPECT_EQ(u128ToDecimal(r.value128.num), c.value128Num);
        EXPECT_EQ(u128ToDecimal(r.value128.den), c.value128Den);
    }
}

// The trigger is copied into the result unchanged. zeroParseResult gives 0/1 in both texts and
// value whatever the flag is.
TEST(ParseResult, TriggerPassesAndZeroResult) {
    EXPECT_TRUE(toParseResult(parseFrac("2", "3", true)).zeroDivTrigger);
    EXPECT_FALSE(toParseResult(parseFrac("2", "3", false)).zeroDivTrigger);
    for (bool trigger : {false, true}) {
        const ParseResult z = zeroParseResult(trigger);
        EXPECT_EQ(z.numText, "0");
        EXPECT_EQ(z.denText, "1");
        EXPECT_EQ(u128ToDecimal(z.value128.num), "0");
        EXPECT_EQ(u128ToDecimal(z.value128.den), "1");
        EXPECT_EQ(z.zeroDivTrigger, trigger);
    }
}

// The approximation of a long fraction is its last convergent within 10^36, computed here
// independently with GMP.
TEST(ParseResult, LongFractionsGiveTheLastConvergentWithinTheBound) {
    // 50 digits of π over 10^49 have convergents that pass 10^36 long before the expansion ends.
    const std::string pi50 = "31415926535897932384626433832795028841971693993751";
    const std::string den50 = "1" + std::string(49, '0');
    const std::string cases[][2] = {
        {pi50, den50},
        {"-" + pi50, den50},
        {"1" + std::string(60, '7'), "3" + std::string(58, '1')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + "/" + c[1]);
        const ParseResult r = toParseResult(parseFrac(c[0], c[1]));
        // Continued-fraction convergents via h = a·h1 + h2 and k = a·k1 + k2, seeded 0, 1 and 1,
        // 0. The loop stops before the first convergent whose numerator or denominator exceeds
        // 10^36, or when the expansion ends exactly.
        mpz_t x, y, a, rem, h1, h2, k1, k2, h, k, bound;
        mpz_inits(x, y, a, rem, h1, h2, k1, k2, h, k, bound, nullptr);
        mpz_set_str(x, c[0].c_str(), 10);
        // value128 is unsigned, so the reference works on |x|.
        mpz_abs(x, x);
        mpz_set_str(y, c[1].c_str(), 10);
        mpz_set_str(bound, kTen36.c_str(), 10);
        mpz_set_ui(h2, 0);
        mpz_set_ui(h1, 1);
        mpz_set_ui(k2, 1);
        mpz_set_ui(k1, 0);
        while (mpz_sgn(y) != 0) {
            mpz_tdiv_qr(a, rem, x, y);
            mpz_mul(h, a, h1);
            mpz_add(h, h, h2);
            mpz_mul(k, a, k1);
            mpz_add(k, k, k2);
            if (mpz_cmp(h, bound) > 0 || mpz_cmp(k, bound) > 0) break;
            mpz_swap(h2, h1);
            mpz_swap(h1, h);
            mpz_swap(k2, k1);
            mpz_swap(k1, k);
            mpz_swap(x, y);
            mpz_swap(y, rem);
        }
        char* hn = mpz_get_str(nullptr, 10, h1);
        char* kn = mpz_get_str(nullptr, 10, k1);
        EXPECT_EQ(u128ToDecimal(r.value128.num), hn);
        EXPECT_EQ(u128ToDecimal(r.value128.den), kn);
        std::free(hn);
        std::free(kn);
        mpz_clears(x, y, a, rem, h1, h2, k1, k2, h, k, bound, nullptr);
    }
}

// The texts cover 2^64, where a second 64-bit word begins, and 2^128 − 1, the largest value
// UInt128 holds.
TEST(ParseResult, U128DecimalRoundTrip) {
    const std::string texts[] = {"0", "1", "9", "10", "18446744073709551616", kTen36,
                                 "340282366920938463463374607431768211455"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(u128ToDecimal(u128FromDecimal(t)), t);
    }
    EXPECT_EQ(u128FromDecimal("18446744073709551616"), static_cast<UInt128>(1) << 64);
}

}  // namespace
}  // namespace veltrano
