// SPDX-License-Identifier: GPL-3.0-or-later
// The computed constants and functions against MPFR (at least 500 correct digits), and the
// exact forms the fixed-point rules promise: scales, reductions, symmetries, ln(4) = 2 ln(2).
#include <gtest/gtest.h>

#include <gmp.h>
#include <mpfr.h>

#include <sstream>
#include <string>

#include "formula/engine_arithmetic.h"
#include "formula/evaluate_formula.h"
#include "formula/function_library.h"

namespace veltrano {
namespace {

// 2400 bits is about 722 decimal digits (2400 × log10 2 ≈ 722.5), so the MPFR references carry
// well over the 500 digits the comparisons demand.
constexpr mpfr_prec_t kBits = 2400;

// Builds a fraction from machine integers, with the denominator defaulting to 1; the texts used by
// parseFrac reach values past the range of long.
BigFractionOm frac(long num, long den = 1) { return BigFractionOm(BigIntOm(num), BigIntOm(den)); }

BigFractionOm parseFrac(const char* num, const char* den) {
    return BigFractionOm(BigIntOm::fromString(num), BigIntOm::fromString(den));
}

// RAII holder for one mpfr_t at kBits. Copying is deleted because a copied mpfr_t would share its
// limbs, and both destructors would then clear the same memory.
struct Mp {
    mpfr_t v;
    Mp() { mpfr_init2(v, kBits); }
    // Converts the exact fraction through decimal text into two GMP integers and divides once, so
    // the reference sees a single rounding at kBits.
    explicit Mp(const BigFractionOm& x) {
        mpfr_init2(v, kBits);
        mpz_t n, d;
        mpz_init_set_str(n, x.num.toString().c_str(), 10);
        mpz_init_set_str(d, x.den.toString().c_str(), 10);
        mpfr_set_z(v, n, MPFR_RNDN);
        mpfr_div_z(v, v, d, MPFR_RNDN);
        mpz_clears(n, d, nullptr);
    }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
};

// |ours - reference| <= 10^-digits * max(1, |reference|).
::testing::AssertionResult agrees(const BigFractionOm& ours, const Mp& reference, int digits = 500) {
    // Both sides are held at kBits, so the subtraction itself adds only about 722-digit noise, far
    // below the 10^-500 bound.
    Mp x(ours);
    Mp diff;
    Mp scale;
    mpfr_sub(diff.v, x.v, reference.v, MPFR_RNDN);
    mpfr_abs(diff.v, diff.v, MPFR_RNDN);
    mpfr_abs(scale.v, reference.v, MPFR_RNDN);
    // The scale is max(1, |reference|): the bound is relative for large values and absolute near
    // zero. For example, π gives about 3.14 × 10^-500, while sin near a multiple of π gets a fixed
    // 10^-500 instead of an impossible relative demand.
    if (mpfr_cmp_ui(scale.v, 1) < 0) mpfr_set_ui(scale.v, 1, MPFR_RNDN);
    Mp bound;
    mpfr_set_ui(bound.v, 10, MPFR_RNDN);
    mpfr_pow_si(bound.v, bound.v, -digits, MPFR_RNDN);
    mpfr_mul(bound.v, bound.v, scale.v, MPFR_RNDN);
    if (mpfr_cmp(diff.v, bound.v) <= 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error " << mpfr_get_d(diff.v, MPFR_RNDN) << " bound "
                                         << mpfr_get_d(bound.v, MPFR_RNDN);
}

// Discards the trigger and passes no log stream; LogarithmDomainFault calls lnFrac directly where
// the flag and the message matter.
BigFractionOm lnOf(const BigFractionOm& x) {
    bool trigger = false;
    return lnFrac(x, kPrecision, trigger, nullptr);
}

// Each constant as the library produces it, against MPFR's own value at 500 digits.
TEST(FunctionLibrary, ConstantsAgreeWithMpfr) {
    Mp ref;
    mpfr_const_pi(ref.v, MPFR_RNDN);
    EXPECT_TRUE(agrees(piFrac(), ref));
    mpfr_set_ui(ref.v, 1, MPFR_RNDN);
    mpfr_exp(ref.v, ref.v, MPFR_RNDN);
    EXPECT_TRUE(agrees(eFrac(kPrecision), ref));
    // The golden ratio is built as (1 + √5) / 2 in MPFR.
    mpfr_sqrt_ui(ref.v, 5, MPFR_RNDN);
    mpfr_add_ui(ref.v, ref.v, 1, MPFR_RNDN);
    mpfr_div_ui(ref.v, ref.v, 2, MPFR_RNDN);
    EXPECT_TRUE(agrees(phiFrac(kPrecision), ref));
    mpfr_sqrt_ui(ref.v, 2, MPFR_RNDN);
    EXPECT_TRUE(agrees(sqrtFrac(frac(2), kPrecision), ref));
    mpfr_sqrt_ui(ref.v, 3, MPFR_RNDN);
    EXPECT_TRUE(agrees(sqrtFrac(frac(3), kPrecision), ref));
    mpfr_const_log2(ref.v, MPFR_RNDN);
    EXPECT_TRUE(agrees(lnOf(frac(2)), ref));
    mpfr_zeta_ui(ref.v, 3, MPFR_RNDN);
    EXPECT_TRUE(agrees(zetaFrac(3, kPrecision), ref));
}

// The arguments mix signs, small fractions and ±100. The 314159265358979/10^14 entry lies close to
// π, so its sine is close to zero and is judged by the absolute floor in agrees.
TEST(FunctionLibrary, FunctionsAgreeWithMpfr) {
    const BigFractionOm args[] = {
        frac(1),   frac(-1),  frac(5, 2),    frac(-29, 4), frac(7),        frac(-10), frac(100),
        frac(-100), frac(1, 7), frac(201, 2), parseFrac("314159265358979", "100000000000000"),
        frac(3),   frac(-3, 1000),
    };
    for (const BigFractionOm& x : args) {
        SCOPED_TRACE(x.num.toString() + "/" + x.den.toString());
        const Mp mx(x);
        Mp ref;
        mpfr_exp(ref.v, mx.v, MPFR_RNDN);
        EXPECT_TRUE(agrees(expFrac(x, kPrecision), ref)) << "exp";
        mpfr_sin(ref.v, mx.v, MPFR_RNDN);
        EXPECT_TRUE(agrees(sinFrac(x, kPrecision), ref)) << "sin";
        mpfr_cos(ref.v, mx.v, MPFR_RNDN);
        EXPECT_TRUE(agrees(cosFrac(x, kPrecision), ref)) << "cos";
        // ln and sqrt are compared only for positive arguments. For x ≤ 0, ln faults
        // (LogarithmDomainFault) and sqrt answers 0 (ExactEdgeValues).
        if (x.num.sign > 0) {
            mpfr_log(ref.v, mx.v, MPFR_RNDN);
            EXPECT_TRUE(agrees(lnOf(x), ref)) << "ln";
            mpfr_sqrt(ref.v, mx.v, MPFR_RNDN);
            EXPECT_TRUE(agrees(sqrtFrac(x, kPrecision), ref)) << "sqrt";
        }
    }
    // Far from 1: the argument reduction by powers of two, both ways.
    const BigFractionOm far[] = {
        parseFrac("100000000000000000000000000000000000000000000000007", "1"),
        parseFrac("3", "100000000000000000000000000000000000000000000000000"),
    };
    // 10^50 + 7 and 3 × 10^-50 push ln far from 1 on both sides, so many halvings or doublings
    // must be undone exactly.
    for (const BigFractionOm& x : far) {
        SCOPED_TRACE(x.num.toString() + "/" + x.den.toString());
        const Mp mx(x);
        Mp ref;
        mpfr_log(ref.v, mx.v, MPFR_RNDN);
        EXPECT_TRUE(agrees(lnOf(x), ref));
    }
}

// What the state panel shows: the five presets with 80 decimals, rounded half away from zero.
TEST(FunctionLibrary, PresetsAt80DecimalsAgreeWithMpfr) {
    // Builds the expected panel text from MPFR: scale by 10^80, then round. mpfr_round sends
    // halfway cases away from zero, which is the same rule as toDecimalString(80).
    auto reference = [](Mp& v) {
        // round(v * 10^80) as text, with the point put back.
        Mp scaled;
        mpfr_set_ui(scaled.v, 10, MPFR_RNDN);
        mpfr_pow_ui(scaled.v, scaled.v, 80, MPFR_RNDN);
        mpfr_mul(scaled.v, scaled.v, v.v, MPFR_RNDN);
        mpfr_round(scaled.v, scaled.v);
        mpz_t z;
        mpz_init(z);
        mpfr_get_z(z, scaled.v, MPFR_RNDN);
        // mpz_get_str with a null buffer allocates the text. It is released with std::free, which
        // matches GMP's default allocator.
        char* t = mpz_get_str(nullptr, 10, z);
        std::string digits = t;
        std::free(t);
        mpz_clear(z);
        // All five presets exceed 1, so digits has more than 80 characters and both substrings
        // stay in range. For 432, the digits are 432 followed by 80 zeros, which gives 432.000…0.
        std::string text = digits.substr(0, digits.size() - 80) + "." + digits.substr(digits.size() - 80);
        while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
        return text;
    };
    Mp v;
    std::string log;
    mpfr_set_ui(v.v, 432, MPFR_RNDN);
    EXPECT_EQ(evaluateFormula("432", log).toDecimalString(80), reference(v));
    mpfr_const_pi(v.v, MPFR_RNDN);
    mpfr_mul_ui(v.v, v.v, 100, MPFR_RNDN);
    EXPECT_EQ(evaluateFormula("Pi * 100", log).toDecimalString(80), reference(v));
    mpfr_sqrt_ui(v.v, 5, MPFR_RNDN);
    mpfr_add_ui(v.v, v.v, 1, MPFR_RNDN);
    // 432 · φ / √2 = 432 · (1 + √5) / 2 / √2 = 216 · (1 + √5) / √2, so the factor 2 of φ is folded
    // into 216 before the division by √2.
    mpfr_mul_ui(v.v, v.v, 216, MPFR_RNDN);
    Mp root2;
    mpfr_sqrt_ui(root2.v, 2, MPFR_RNDN);
    mpfr_div(v.v, v.v, root2.v, MPFR_RNDN);
    EXPECT_EQ(evaluateFormula("432 * Phi / rad2", log).toDecimalString(80), reference(v));
    mpfr_set_ui(v.v, 1, MPFR_RNDN);
    mpfr_exp(v.v, v.v, MPFR_RNDN);
    mpfr_mul_ui(v.v, v.v, 160, MPFR_RNDN);
    EXPECT_EQ(evaluateFormula("e * 160", log).toDecimalString(80), reference(v));
    mpfr_zeta_ui(v.v, 3, MPFR_RNDN);
    mpfr_mul_ui(v.v, v.v, 360, MPFR_RNDN);
    EXPECT_EQ(evaluateFormula("zeta(3) * 360", log).toDecimalString(80), reference(v));
}

// Compares the exact held numerator and denominator texts, not values, so an unreduced but equal
// fraction would fail.
TEST(FunctionLibrary, ExactEdgeValues) {
    auto is = [](const BigFractionOm& v, const char* num, const char* den) {
        return v.num.toString() == num && v.den.toString() == den;
    };
    EXPECT_TRUE(is(expFrac(frac(0), kPrecision), "1", "1"));
    EXPECT_TRUE(is(lnOf(frac(1)), "0", "1"));
    EXPECT_TRUE(is(lnOf(frac(3, 3)), "0", "1"));
    EXPECT_TRUE(is(sqrtFrac(frac(0), kPrecision), "0", "1"));
    // A negative argument to sqrt answers 0/1 rather than faulting.
    EXPECT_TRUE(is(sqrtFrac(frac(-4), kPrecision), "0", "1"));
    EXPECT_TRUE(is(sinFrac(frac(0), kPrecision), "0", "1"));
    EXPECT_TRUE(is(cosFrac(frac(0), kPrecision), "1", "1"));
    // Called directly, the library answers 0/1 for zeta(5), while the formula layer maps zeta(5)
    // to zeta(3) (FunctionAndConstantAliases).
    EXPECT_TRUE(is(zetaFrac(5, kPrecision), "0", "1"));
    // sqrt keeps its power-of-ten denominator: 2 * 10^536 / 10^536, not 2/1.
    const std::string scale = "1" + std::string(536, '0');
    EXPECT_TRUE(is(sqrtFrac(frac(4), kPrecision), ("2" + std::string(536, '0')).c_str(), scale.c_str()));
    // sqrt(2) is the integer square root of 2 * 10^1072 over 10^536.
    mpz_t r;
    mpz_init(r);
    mpz_ui_pow_ui(r, 10, 1072);
    mpz_mul_ui(r, r, 2);
    mpz_sqrt(r, r);
    char* root = mpz_get_str(nullptr, 10, r);
    EXPECT_TRUE(is(sqrtFrac(frac(2), kPrecision), root, scale.c_str()));
    std::free(root);
    mpz_clear(r);
    // The triggers: sqrt and exp pass the argument's on; zeta never has one.
    BigFractionOm flagged = frac(2);
    flagged.zeroDivTrigger = true;
    EXPECT_TRUE(sqrtFrac(flagged, kPrecision).zeroDivTrigger);
    EXPECT_TRUE(expFrac(flagged, kPrecision).zeroDivTrigger);
    EXPECT_TRUE(sinFrac(flagged, kPrecision).zeroDivTrigger);
    EXPECT_FALSE(zetaFrac(3, kPrecision).zeroDivTrigger);
}

// For 0 and −2, lnFrac sets the caller's flag and the result's trigger, returns 0/1 and writes
// exactly one domain line.
TEST(FunctionLibrary, LogarithmDomainFault) {
    for (long v : {0L, -2L}) {
        SCOPED_TRACE(v);
        bool trigger = false;
        std::ostringstream log;
        const BigFractionOm r = lnFrac(frac(v), kPrecision, trigger, &log);
        EXPECT_TRUE(trigger);
        EXPECT_TRUE(r.zeroDivTrigger);
        EXPECT_EQ(r.num.toString(), "0");
        EXPECT_EQ(r.den.toString(), "1");
        EXPECT_EQ(log.str(), "   [ERRORE DOMINIO]: Logaritmo di argomento non positivo (x <= 0) intercettato.\n");
        bool quiet = false;
        // With a null stream nothing is written, but the out-flag is still set.
        lnFrac(frac(v), kPrecision, quiet, nullptr);  // no stream: nothing to write, still flagged
        EXPECT_TRUE(quiet);
    }
}

TEST(FunctionLibrary, LnOfFourIsExactlyTwiceLnOfTwo) {
    // c is the working scale used inside ln, 52 digits past kPrecision.
    const std::int32_t c = kPrecision + 52;
    // lnSeries must give the identical integer for the pair (4, 2) as for (2, 1) at the same
    // scale.
    EXPECT_EQ(lnSeries(BigIntOm(4), BigIntOm(2), c, kPrecision), lnSeries(BigIntOm(2), BigIntOm(1), c, kPrecision));
    const BigFractionOm ln4 = lnOf(frac(4));
    const BigFractionOm ln2 = lnOf(frac(2));
    // Cross-multiplication checks ln4 = 2 · ln2 as values, whatever denominators the two results
    // carry.
    EXPECT_EQ(ln4.num.multiply(ln2.den), ln2.num.multiplySmall(2).multiply(ln4.den));
}

// sin(−x) must be exactly the negated held fraction of sin(x), and cos(−x) exactly equal to
// cos(x), numerator and denominator alike.
TEST(FunctionLibrary, OddAndEvenSymmetryIsExact) {
    const BigFractionOm args[] = {frac(1), frac(7), frac(22, 7), frac(1000001, 3), frac(5, 4), frac(3)};
    for (const BigFractionOm& x : args) {
        SCOPED_TRACE(x.num.toString() + "/" + x.den.toString());
        const BigFractionOm minusX(x.num.negated(), x.den);
        const BigFractionOm s = sinFrac(x, kPrecision);
        const BigFractionOm sm = sinFrac(minusX, kPrecision);
        EXPECT_EQ(sm.num, s.num.negated());
        EXPECT_EQ(sm.den, s.den);
        const BigFractionOm cc = cosFrac(x, kPrecision);
        const BigFractionOm cm = cosFrac(minusX, kPrecision);
        EXPECT_EQ(cm.num, cc.num);
        EXPECT_EQ(cm.den, cc.den);
    }
}

// X = 10^c is the working scale of exp. The negative case is expected to be floor(10^(2c) / S)
// over 10^c, the truncated reciprocal of the positive result, reduced. For example, S = 2 · 10^c
// (value 2) gives 5 · 10^(c−1), so exp(−x) would be 1/2.
TEST(FunctionLibrary, ExpOfNegativeIsTheCutReciprocal) {
    const std::int32_t c = kPrecision + 52;
    const BigIntOm X = BigIntOm(1).multiplyPow10(c);
    for (const BigFractionOm& x : {frac(5, 2), frac(1, 3), frac(40)}) {
        SCOPED_TRACE(x.num.toString() + "/" + x.den.toString());
        const BigFractionOm pos = expFrac(x, kPrecision);
        // Rescales the positive result to an integer S at scale 10^c.
        const BigIntOm S = pos.num.multiply(X).quotient(pos.den);  // back to scale 10^c, exactly
        BigFractionOm expected = makeReducedFraction(BigIntOm(1).multiplyPow10(2 * c).quotient(S), X);
        const BigFractionOm neg = expFrac(BigFractionOm(x.num.negated(), x.den), kPrecision);
        EXPECT_EQ(neg.num, expected.num);
        EXPECT_EQ(neg.den, expected.den);
    }
}

// ±kMaxExpArgument is accepted, and its negative end is so small that it truncates to 0. Half a
// unit past the top and one past the bottom throw std::runtime_error carrying kExpArgumentMessage.
TEST(FunctionLibrary, ExpArgumentBound) {
    EXPECT_NO_THROW(expFrac(frac(kMaxExpArgument), kPrecision));
    const BigFractionOm tiny = expFrac(frac(-kMaxExpArgument), kPrecision);
    EXPECT_TRUE(tiny.num.isZero());
    for (const BigFractionOm& x : {frac(2 * kMaxExpArgument + 1, 2), frac(-kMaxExpArgument - 1)}) {
        try {
            expFrac(x, kPrecision);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kExpArgumentMessage);
        }
    }
}

// Arguments far past 2 pi: the period reduction needs pi at the argument's size plus the
// result's digits. MPFR at 12000 bits holds 10^1000 exactly and reduces it itself.
TEST(FunctionLibrary, SinCosTanOfLargeArgumentsAgreeWithMpfr) {
    // 10^1000 needs about 3322 bits (1000 × log2 10), so 12000 bits hold it exactly with roughly
    // 8700 bits left for the fraction after reduction by 2π.
    constexpr mpfr_prec_t kWideBits = 12000;
    struct Case {
        int exponent;
        int sign;
    };
    for (const Case& c : {Case{400, 1}, Case{460, -1}, Case{600, 1}, Case{600, -1}, Case{1000, 1}, Case{1000, -1}}) {
        SCOPED_TRACE(std::to_string(c.sign * 1) + " * 10^" + std::to_string(c.exponent));
        const BigFractionOm x(BigIntOm(c.sign).multiplyPow10(c.exponent), BigIntOm(1));
        mpfr_t mx, ref;
        mpfr_inits2(kWideBits, mx, ref, nullptr);
        // mx = sign × 10^exponent, formed exactly at kWideBits.
        mpfr_set_si(mx, c.sign, MPFR_RNDN);
        mpfr_t ten;
        mpfr_init2(ten, kWideBits);
        mpfr_ui_pow_ui(ten, 10, static_cast<unsigned long>(c.exponent), MPFR_RNDN);
        mpfr_mul(mx, mx, ten, MPFR_RNDN);
        const BigFractionOm s = sinFrac(x, kPrecision);
        const BigFractionOm co = cosFrac(x, kPrecision);
        // The wide MPFR result is copied into a kBits holder so that agrees can use it; rounding
        // to 2400 bits is far below the 90 digits checked.
        Mp r;
        mpfr_sin(ref, mx, MPFR_RNDN);
        mpfr_set(r.v, ref, MPFR_RNDN);
        EXPECT_TRUE(agrees(s, r, 90)) << "sin";
        mpfr_cos(ref, mx, MPFR_RNDN);
        mpfr_set(r.v, ref, MPFR_RNDN);
        EXPECT_TRUE(agrees(co, r, 90)) << "cos";
        mpfr_tan(ref, mx, MPFR_RNDN);
        mpfr_set(r.v, ref, MPFR_RNDN);
        // tan is formed here as s/co by cross-multiplying, so its error combines both results and
        // is checked to a looser 85 digits.
        const BigFractionOm t(s.num.multiply(co.den), s.den.multiply(co.num));
        EXPECT_TRUE(agrees(t, r, 85)) << "tan";
        // These mpfr_t values are not wrapped in Mp and must be cleared by hand.
        mpfr_clears(mx, ref, ten, nullptr);
    }
}

// Past 10000 integer digits pi would be needed at more digits than an evaluation affords:
// refused, never a wrong value.
TEST(FunctionLibrary, SinCosTanRefuseHugeArguments) {
    // (10^1000)^11 has 11001 integer digits, past the 10000-digit limit. Each of sin, cos and tan
    // must refuse with kTrigArgumentMessage, inside the banner-prefixed log, and yield zero.
    for (const char* formula : {"sin((10^1000)^11)", "cos(-(10^1000)^11)", "tan((10^1000)^11 + 1/3)"}) {
        SCOPED_TRACE(formula);
        std::string log;
        const BigFraction r = evaluateFormula(formula, log);
        EXPECT_NE(log.find(kTrigArgumentMessage), std::string::npos) << log;
        EXPECT_TRUE(r.num.isZero());
    }
}

}  // namespace
}  // namespace veltrano
