// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's bounded arithmetic: the construction rules, the fast repeated product against the
// step-by-step one, and the safety bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "formula/engine_arithmetic.h"
#include "formula/parser.h"

namespace veltrano {
namespace {

std::string randomDigits(std::mt19937_64& rng, int count) {
    std::string s(1, static_cast<char>('1' + rng() % 9));
    for (int i = 1; i < count; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
}

TEST(MakeFraction, ConstructionRules) {
    const BigFractionOm a = makeFraction(BigIntOm(7), BigIntOm(0));
    EXPECT_EQ(a.num.toString(), "7");
    EXPECT_EQ(a.den.toString(), "1");
    EXPECT_TRUE(a.zeroDivTrigger);
    const BigFractionOm b = makeFraction(BigIntOm(0), BigIntOm(-5));
    EXPECT_EQ(b.den.toString(), "1");
    EXPECT_FALSE(b.zeroDivTrigger);
    const BigFractionOm c = makeFraction(BigIntOm(3), BigIntOm(-6));
    EXPECT_EQ(c.num.toString(), "-3");
    EXPECT_EQ(c.den.toString(), "6");
    EXPECT_EQ(makeReducedFraction(BigIntOm(3), BigIntOm(-6)).den.toString(), "2");
    // A common factor stays with a 140-limb denominator and goes at 141 limbs.
    const BigIntOm den140 = BigIntOm(7).multiplyPow10(139 * 9);
    EXPECT_EQ(den140.limbs.size(), 140u);
    EXPECT_EQ(makeFraction(BigIntOm(21), den140).num.toString(), "21");
    const BigIntOm den141 = BigIntOm(7).multiplyPow10(140 * 9);
    EXPECT_EQ(den141.limbs.size(), 141u);
    const BigFractionOm r = makeFraction(BigIntOm(21), den141);
    EXPECT_EQ(r.num.toString(), "3");
    EXPECT_EQ(r.den, BigIntOm(1).multiplyPow10(140 * 9));
}

TEST(DividePow10, IsTheQuotientByAPowerOfTen) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 500; ++i) {
        BigIntOm v = BigIntOm::fromString(randomDigits(rng, 1 + static_cast<int>(rng() % 120)));
        if (i % 2) v = v.negated();
        const std::int32_t k = static_cast<std::int32_t>(rng() % 130);
        ASSERT_EQ(v.dividePow10(k), v.quotient(BigIntOm(1).multiplyPow10(k))) << v.toString() << " k=" << k;
    }
}

// The step-by-step definition: n multiplications, each reduced only past 140 limbs.
BigFractionOm stepByStep(const BigFractionOm& a, std::uint64_t n) {
    BigFractionOm r(BigIntOm(1), BigIntOm(1));
    for (std::uint64_t i = 0; i < n; ++i) r = boundedMultiply(r, a);
    return r;
}

TEST(RepeatedProduct, EqualsStepByStepIncludingTheHeldForm) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 60; ++i) {
        const BigIntOm g = BigIntOm::fromString(randomDigits(rng, 1 + static_cast<int>(rng() % (i % 3 == 0 ? 1400 : 12))));
        BigIntOm p = BigIntOm::fromString(randomDigits(rng, 1 + static_cast<int>(rng() % 30))).multiply(g);
        const BigIntOm q = BigIntOm::fromString(randomDigits(rng, 1 + static_cast<int>(rng() % 30))).multiply(g);
        if (i % 2) p = p.negated();
        BigFractionOm a;
        a.num = p;
        a.den = i % 7 == 0 ? g : q;  // sometimes q' = 1
        // Stay well inside the digit bound so that the step-by-step gcds stay quick.
        const std::uint64_t longest = std::max(a.num.digitCount(), a.den.digitCount());
        const std::uint64_t n = rng() % (std::min<std::uint64_t>(160, 8000 / longest) + 1);
        SCOPED_TRACE(a.num.toString() + "/" + a.den.toString() + " ^ " + std::to_string(n));
        const BigFractionOm fast = repeatedProduct(a, n, false);
        const BigFractionOm slow = stepByStep(a, n);
        ASSERT_EQ(fast.num, slow.num);
        ASSERT_EQ(fast.den, slow.den);
    }
}

void expectSecurityError(const std::function<void()>& f, const char* message) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(Bounds, DigitBoundIsExact) {
    const BigIntOm a = BigIntOm(1).multiplyPow10(14999);  // 15000 digits
    const BigIntOm b = BigIntOm(1).multiplyPow10(15000);  // 15001 digits
    EXPECT_EQ(boundedMultiply(a, b).digitCount(), kMaxIntermediateDigits);
    expectSecurityError([&] { boundedMultiply(b, b); }, kTooManyDigitsMessage);
    // 99..9 (15000 nines) squared has 30000 digits; times 10 one more.
    const BigIntOm nines = a.multiplySmall(10).subtract(BigIntOm(1));
    EXPECT_EQ(boundedMultiply(nines, nines).digitCount(), kMaxIntermediateDigits);
    expectSecurityError([&] { boundedMultiply(nines, nines.multiplySmall(10)); }, kTooManyDigitsMessage);
}

TEST(Bounds, WorkAllowance) {
    const BigIntOm x = BigIntOm(7).multiplyPow10(9 * 100);  // 101 limbs
    {
        WorkAllowanceScope scope(101 * 101 * 3);
        boundedMultiply(x, x);
        EXPECT_GT(scope.used(), 101u * 101u);
        {
            WorkAllowanceScope inner(10);
            expectSecurityError([&] { boundedMultiply(x, x); }, kTooMuchWorkMessage);
        }
        boundedMultiply(x, x);  // the outer allowance is in force again
        expectSecurityError([&] { boundedMultiply(x, x); }, kTooMuchWorkMessage);
    }
    // Without a scope nothing is metered.
    for (int i = 0; i < 10; ++i) boundedMultiply(x, x);
}

// Linear passes cost little each, but ln's scaling loops make thousands of them: every one
// counts against the allowance, for the engine's integers only.
TEST(Bounds, LinearLimbOperationsAreCharged) {
    const BigIntOm x = BigIntOm(7).multiplyPow10(9 * 1000);  // 1001 limbs
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"add", [&] { (void)x.add(x); }},
        {"subtract", [&] { (void)x.subtract(BigIntOm(1)); }},
        {"multiplySmall", [&] { (void)x.multiplySmall(1u << 29); }},
        {"divideSmall", [&] { (void)x.divideSmall(3); }},
        {"multiplyPow10", [&] { (void)x.multiplyPow10(5); }},
        {"dividePow10", [&] { (void)x.dividePow10(5); }},
        {"quotient by one limb", [&] { (void)x.quotient(BigIntOm(3)); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        WorkAllowanceScope scope(1000);
        expectSecurityError(operation, kTooMuchWorkMessage);
    }
    WorkAllowanceScope scope(1000);
    const BigInt generatorSide = BigInt(7).multiplyPow10(9 * 1000);
    EXPECT_FALSE(generatorSide.multiplySmall(2).isZero());
    EXPECT_EQ(scope.used(), 0u);
}

TEST(Bounds, ReductionsAreChargedBeforeTheyRun) {
    // 600-limb parts with a common factor: a reduction of them is well past 600 * 600 units.
    std::mt19937_64 rng(5);
    const BigIntOm g = BigIntOm::fromString(randomDigits(rng, 900));
    const BigIntOm num = BigIntOm::fromString(randomDigits(rng, 4500)).multiply(g);
    const BigIntOm den = BigIntOm::fromString(randomDigits(rng, 4500)).multiply(g);
    {
        WorkAllowanceScope scope(600 * 600);
        BigFractionOm x;
        x.num = num;
        x.den = den;
        expectSecurityError([&] { reduceFraction(x); }, kTooMuchWorkMessage);
        EXPECT_EQ(x.num, num);  // refused, not reduced and then refused
        EXPECT_EQ(x.den, den);
    }
    // Asked for, or made by the constructor for a denominator past 140 limbs.
    for (const bool reduceNow : {true, false}) {
        WorkAllowanceScope scope(600 * 600);
        expectSecurityError([&] { reduceNow ? makeReducedFraction(num, den) : makeFraction(num, den); }, kTooMuchWorkMessage);
    }
    {
        WorkAllowanceScope scope;
        BigFractionOm x;
        x.num = num;
        x.den = den;
        reduceFraction(x);
        EXPECT_EQ(x.num.multiply(den), x.den.multiply(num));
        EXPECT_LT(x.den.limbs.size(), den.limbs.size());
    }
}

}  // namespace
}  // namespace veltrano
