// SPDX-License-Identifier: GPL-3.0-or-later
// Randomized comparison of BigInt against GMP (test-only reference), fixed seed.
// Every failure prints the operands in decimal.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bigmath/big_int.h"

namespace veltrano {
namespace {

constexpr std::uint64_t kBase = 1000000000ULL;

// RAII mpz, built from a BigInt's limbs (not from its text, so toString is checked independently).
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    explicit Mpz(const BigInt& x) {
        mpz_init(v);
        for (std::size_t i = x.limbs.size(); i-- > 0;) {
            mpz_mul_ui(v, v, static_cast<unsigned long>(kBase));
            mpz_add_ui(v, v, static_cast<unsigned long>(x.limbs[i]));
        }
        if (x.sign < 0) mpz_neg(v, v);
    }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(v); }
    std::string str() const {
        std::vector<char> buf(mpz_sizeinbase(v, 10) + 2);
        mpz_get_str(buf.data(), 10, v);
        return std::string(buf.data());
    }
};

// The limbs GMP's value should have, least significant first; sign +1 for zero.
BigInt fromMpz(const mpz_t value) {
    BigInt r;
    r.limbs.clear();
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, value);
    do {
        r.limbs.push_back(mpz_tdiv_q_ui(m, m, static_cast<unsigned long>(kBase)));
    } while (mpz_sgn(m) != 0);
    mpz_clear(m);
    r.sign = mpz_sgn(value) < 0 ? -1 : 1;
    return r;
}

::testing::AssertionResult matches(const BigInt& got, const Mpz& want) {
    const BigInt expected = fromMpz(want.v);
    if (got.sign == expected.sign && got.limbs == expected.limbs) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << want.str() << ", got sign " << got.sign << " limbs "
                                         << got.limbs.size() << " (" << Mpz(got).str() << ")";
}

std::string describe(const BigInt& a, const BigInt& b) {
    return "a = " + Mpz(a).str() + "\nb = " + Mpz(b).str();
}

class BigIntGmpTest : public ::testing::Test {
protected:
    std::mt19937_64 rng{20261213};

    std::uint64_t limb() { return std::uniform_int_distribution<std::uint64_t>(0, kBase - 1)(rng); }
    std::size_t upTo(std::size_t n) { return std::uniform_int_distribution<std::size_t>(1, n)(rng); }
    bool coin() { return (rng() & 1) != 0; }

    // A value of `count` limbs with a non-zero top limb. Some values get runs of 0 or
    // 999,999,999 limbs, where carries and borrows travel far.
    BigInt value(std::size_t count) {
        BigInt r;
        r.limbs.resize(count);
        const unsigned style = static_cast<unsigned>(rng() % 4);
        for (auto& l : r.limbs) {
            if (style == 1 && rng() % 3 == 0) {
                l = kBase - 1;
            } else if (style == 2 && rng() % 3 == 0) {
                l = 0;
            } else {
                l = limb();
            }
        }
        while (r.limbs.back() == 0) r.limbs.back() = limb();
        if (coin()) r.sign = -1;
        return r;
    }
    BigInt value() { return value(upTo(200)); }
};

TEST_F(BigIntGmpTest, AddSubtractMultiply) {
    for (int iter = 0; iter < 3000; ++iter) {
        const BigInt a = value();
        const BigInt b = iter % 10 == 0 ? a.negated() : value();  // some exact cancellations
        SCOPED_TRACE(describe(a, b));
        const Mpz ma(a);
        const Mpz mb(b);
        Mpz want;
        mpz_add(want.v, ma.v, mb.v);
        ASSERT_TRUE(matches(a.add(b), want));
        mpz_sub(want.v, ma.v, mb.v);
        ASSERT_TRUE(matches(a.subtract(b), want));
        mpz_mul(want.v, ma.v, mb.v);
        ASSERT_TRUE(matches(a.multiply(b), want));
        mpz_abs(want.v, ma.v);
        Mpz absB;
        mpz_abs(absB.v, mb.v);
        if (mpz_cmp(want.v, absB.v) >= 0) {
            mpz_sub(want.v, want.v, absB.v);
            ASSERT_TRUE(matches(BigInt::subtractMagnitudes(a, b), want));
        }
        mpz_abs(want.v, ma.v);
        mpz_add(want.v, want.v, absB.v);
        ASSERT_TRUE(matches(BigInt::addMagnitudes(a, b), want));
    }
}

// All-nines limbs make every product (10^9 - 1)^2, the largest a cell can receive. With 18 rows
// between carry reductions a cell takes 18 of them; 17, 19, 36 and 37 rows end one short of
// or one past a reduction.
TEST_F(BigIntGmpTest, MultiplyAllNinesAroundTheReductionBound) {
    for (std::size_t rows : {17u, 18u, 19u, 36u, 37u}) {
        BigInt a;
        a.limbs.assign(rows, kBase - 1);
        for (std::size_t columns : {rows, std::size_t{1}, std::size_t{100}}) {
            SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) + " limbs of nines");
            BigInt b;
            b.limbs.assign(columns, kBase - 1);
            const Mpz ma(a);
            const Mpz mb(b);
            Mpz want;
            mpz_mul(want.v, ma.v, mb.v);
            ASSERT_TRUE(matches(a.multiply(b), want));
            ASSERT_TRUE(matches(b.multiply(a), want));
        }
    }
}

class DivModGmpTest : public BigIntGmpTest {
protected:
    void check(const BigInt& a, const BigInt& b) {
        SCOPED_TRACE(describe(a, b));
        BigInt q;
        BigInt r;
        a.divMod(b, q, r);
        const Mpz ma(a);
        const Mpz mb(b);
        Mpz wq;
        Mpz wr;
        mpz_tdiv_qr(wq.v, wr.v, ma.v, mb.v);  // truncates like divMod
        ASSERT_TRUE(matches(q, wq)) << "quotient";
        ASSERT_TRUE(matches(r, wr)) << "remainder";
    }

    // A dividend of 1..200 limbs and a divisor no longer than it.
    void randomPair(BigInt& a, BigInt& b) {
        a = value();
        b = value(upTo(a.limbs.size()));
    }
};

TEST_F(DivModGmpTest, RandomOperands) {
    for (int iter = 0; iter < 2000; ++iter) {
        BigInt a;
        BigInt b;
        randomPair(a, b);
        check(a, b);
        check(b, a);  // mostly a smaller dividend: quotient 0
    }
}

// Algorithm D scales by d = 10^9 / (top limb + 1): above 1 for a small top limb, exactly 1
// from 500,000,000 up.
TEST_F(DivModGmpTest, DivisorTopLimbSmallAndLarge) {
    struct Range {
        const char* name;
        std::uint64_t low;
        std::uint64_t span;
    };
    for (const Range& range : {Range{"factor above 1", 1, 1000}, Range{"factor 1", kBase / 2, kBase / 2}}) {
        SCOPED_TRACE(range.name);
        for (int iter = 0; iter < 1000; ++iter) {
            BigInt a;
            BigInt b;
            randomPair(a, b);
            if (b.limbs.size() < 2) b.limbs.push_back(0);
            b.limbs.back() = range.low + rng() % range.span;
            a.limbs.push_back(limb() + 1);  // keeps the dividend the larger one
            check(a, b);
        }
    }
}

TEST_F(DivModGmpTest, SingleLimbDivisor) {
    for (int iter = 0; iter < 1000; ++iter) {
        const BigInt a = value();
        BigInt b = value(1);
        if (iter % 5 == 0) b.limbs[0] = kBase - 1;
        check(a, b);
    }
}

TEST_F(DivModGmpTest, EqualMagnitudes) {
    for (int iter = 0; iter < 300; ++iter) {
        const BigInt a = value();
        BigInt b = a;
        if (coin()) b = b.negated();
        check(a, b);
        // One below and one above the divisor.
        check(a.abs().subtract(BigInt(1)), b.abs());
        check(a.abs().add(BigInt(1)), b.abs());
    }
}

// How many quotient digits of u / v (|u| >= |v|, v of two limbs or more) take Algorithm D's
// add-back step (D6), worked out with GMP alone: at each digit position j the book's D3 reads
// the three leading limbs of d * (the running remainder / B^j) and the two of d * v; the step
// is taken when that trial digit exceeds the true digit.
int addBackSteps(const BigInt& u, const BigInt& v) {
    const std::size_t n = v.limbs.size();
    const std::size_t m = u.limbs.size() - n;
    const std::uint64_t d = kBase / (v.limbs.back() + 1);
    const Mpz mv(v.abs());
    Mpz rem;
    mpz_abs(rem.v, Mpz(u).v);
    Mpz vn;
    mpz_mul_ui(vn.v, mv.v, static_cast<unsigned long>(d));
    Mpz scale, top, digit, step;
    // Limb i (from the bottom) of x.
    auto limbOf = [&](const mpz_t x, std::size_t i) {
        Mpz shifted;
        mpz_ui_pow_ui(shifted.v, kBase, static_cast<unsigned long>(i));
        mpz_tdiv_q(shifted.v, x, shifted.v);
        return static_cast<std::uint64_t>(mpz_tdiv_ui(shifted.v, static_cast<unsigned long>(kBase)));
    };
    const std::uint64_t v1 = limbOf(vn.v, n - 1);
    const std::uint64_t v0 = limbOf(vn.v, n - 2);
    int steps = 0;
    for (std::size_t j = m + 1; j-- > 0;) {
        mpz_ui_pow_ui(scale.v, kBase, static_cast<unsigned long>(j));
        mpz_tdiv_q(top.v, rem.v, scale.v);
        mpz_tdiv_q(digit.v, top.v, mv.v);
        mpz_mul_ui(top.v, top.v, static_cast<unsigned long>(d));
        const std::uint64_t u2 = limbOf(top.v, n);
        const std::uint64_t u1 = limbOf(top.v, n - 1);
        const std::uint64_t u0 = limbOf(top.v, n - 2);
        const std::uint64_t t = u2 * kBase + u1;
        std::uint64_t qhat = t / v1;
        std::uint64_t rhat = t - qhat * v1;
        while (qhat >= kBase || qhat * v0 > rhat * kBase + u0) {
            --qhat;
            rhat += v1;
            if (rhat >= kBase) break;
        }
        if (mpz_cmp_ui(digit.v, static_cast<unsigned long>(qhat)) < 0) ++steps;
        mpz_mul(step.v, digit.v, mv.v);
        mpz_mul(step.v, step.v, scale.v);
        mpz_sub(rem.v, rem.v, step.v);
    }
    return steps;
}

// Operands on which the trial digit of Algorithm D survives the two-limb test and is still
// one too large, so the divisor must be added back. With V the normalized divisor and
// q a multiple of the normalization factor d, the normalized dividend q * (top two limbs
// of V) followed by zeros gives the trial digit q, while q * V exceeds it because V's
// lower limbs are not zero.
TEST_F(DivModGmpTest, AddBackStepIsReached) {
    int constructed = 0;
    for (int iter = 0; iter < 400; ++iter) {
        const std::size_t n = 3 + upTo(60);
        BigInt v = value(n).abs();
        if (iter % 2 == 0) {
            v.limbs.back() = kBase / 2 + rng() % (kBase / 2);  // d = 1
        } else {
            v.limbs.back() = 1 + rng() % 50000;  // d > 1
        }
        v.limbs[0] |= 1;
        const std::uint64_t d = kBase / (v.limbs.back() + 1);
        const BigInt vn = v.multiplySmall(d);
        ASSERT_EQ(vn.limbs.size(), n);
        // q = d * k, below 10^9.
        // With d = 1 and k = 1 the too-large trial digit is 1, the plain-subtraction case.
        const std::uint64_t k = iter % 10 == 0 ? 1 : 1 + rng() % ((kBase - 1) / d);
        BigInt top;
        top.limbs = {vn.limbs[n - 2], vn.limbs[n - 1]};
        BigInt u = top.multiplySmall(k).multiplyPow10(static_cast<std::int32_t>(9 * (n - 2)));
        // Extra zero limbs below make the add-back happen at a higher quotient digit.
        u = u.multiplyPow10(static_cast<std::int32_t>(9 * (rng() % 4)));
        if (u.compareMagnitude(v) < 0) continue;
        check(u, v);
        check(u.negated(), v);
        if (addBackSteps(u, v) > 0) ++constructed;
    }
    EXPECT_GT(constructed, 300);
}

// Limbs like 333333333 or 142857142 times a small normalization factor sit just below a limb
// boundary, so the carry into the leading limbs that the trial digit reads is decided far
// below them. Short operands made of such limbs reach those paths.
TEST_F(DivModGmpTest, NormalizationCarryFromFarBelow) {
    const std::uint64_t patterns[] = {0,         1,         2,         333333333, 333333334, 666666666,
                                      666666667, 999999999, 142857142, 142857143, 499999999, 500000000,
                                      111111111, 111111112, 999999998};
    auto patterned = [&](std::size_t count) {
        BigInt r;
        r.limbs.resize(count);
        for (auto& l : r.limbs) l = patterns[rng() % std::size(patterns)];
        return r;
    };
    for (int iter = 0; iter < 20000; ++iter) {
        BigInt v = patterned(2 + rng() % 5);
        BigInt u = patterned(v.limbs.size() + rng() % 4);
        const std::uint64_t d = 2 + rng() % 12;  // the divisor's normalization factor
        v.limbs.back() = kBase / d - 1 - rng() % 3;
        u.limbs.back() = 1 + rng() % (kBase - 1);
        if (u.compareMagnitude(v) < 0) std::swap(u, v);
        check(u, v);
    }
}

TEST_F(BigIntGmpTest, Gcd) {
    for (int iter = 0; iter < 400; ++iter) {
        BigInt a = value(upTo(120));
        BigInt b = value(upTo(120));
        if (iter % 3 == 0) {
            // A common factor larger than 1.
            const BigInt g = value(upTo(40));
            a = a.multiply(g);
            b = b.multiply(g);
        }
        if (iter % 50 == 0) a = BigInt();
        SCOPED_TRACE(describe(a, b));
        const Mpz ma(a);
        const Mpz mb(b);
        Mpz want;
        mpz_gcd(want.v, ma.v, mb.v);
        if (mpz_sgn(want.v) == 0) mpz_set_ui(want.v, 1);
        ASSERT_TRUE(matches(BigInt::gcd(a, b), want));
    }
}

TEST_F(BigIntGmpTest, TextRoundTrip) {
    for (int iter = 0; iter < 2000; ++iter) {
        const BigInt a = value();
        const Mpz ma(a);
        const std::string text = ma.str();
        SCOPED_TRACE(text);
        ASSERT_EQ(a.toString(), text);
        const BigInt back = BigInt::fromString(text);
        ASSERT_TRUE(matches(back, ma));
        // Leading zeros and a plus sign change nothing.
        if (a.sign > 0) {
            ASSERT_TRUE(matches(BigInt::fromString("+000" + text), ma));
        }
    }
}

TEST_F(BigIntGmpTest, MultiplyPow10MultiplySmallDivideSmall) {
    for (int iter = 0; iter < 2000; ++iter) {
        const BigInt a = value();
        const Mpz ma(a);
        SCOPED_TRACE(describe(a, BigInt(iter)));
        const std::int32_t k = static_cast<std::int32_t>(rng() % 120) - 10;
        Mpz want;
        mpz_ui_pow_ui(want.v, 10, static_cast<unsigned long>(k > 0 ? k : 0));
        mpz_mul(want.v, want.v, ma.v);
        ASSERT_TRUE(matches(a.multiplyPow10(k), want)) << "multiplyPow10 " << k;

        std::uint64_t small = limb();
        if (iter % 7 == 0) small = kBase - 1;
        mpz_mul_ui(want.v, ma.v, static_cast<unsigned long>(small));
        ASSERT_TRUE(matches(a.multiplySmall(small), want)) << "multiplySmall " << small;

        std::uint64_t divisor = 1 + limb();
        if (iter % 7 == 1) divisor = kBase;
        if (iter % 7 == 2) divisor = 1;
        mpz_tdiv_q_ui(want.v, ma.v, static_cast<unsigned long>(divisor));
        ASSERT_TRUE(matches(a.divideSmall(divisor), want)) << "divideSmall " << divisor;
    }
}

}  // namespace
}  // namespace veltrano
