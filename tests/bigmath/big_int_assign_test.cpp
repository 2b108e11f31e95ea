// SPDX-License-Identifier: GPL-3.0-or-later
// The in-place phase arithmetic must give exactly the values of BigInt's own add and
// subtract, signs, carries past the top limb and cancellation to zero included.
#include "bigmath/big_int.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace veltrano {
namespace {

// Up to 40 limbs (so the four-limb path runs, with every remainder), each limb often 0 or
// 999999999 so that carries run through long stretches of limbs, in and across groups of four.
BigInt randomBigInt(std::mt19937_64& rng) {
    const std::size_t limbs = static_cast<std::size_t>(rng() % 40) + 1;
    BigInt x;
    x.limbs.resize(limbs);
    for (std::uint64_t& limb : x.limbs) {
        const unsigned pick = static_cast<unsigned>(rng() % 8);
        limb = pick == 0 ? 0 : pick <= 3 ? BigInt::kBase - 1 : rng() % BigInt::kBase;
    }
    x.sign = (rng() % 2 == 0) ? -1 : 1;
    x.normalize();
    return x;
}

TEST(BigIntAssign, MatchesValueArithmeticOnRandomOperands) {
    std::mt19937_64 rng(20240613);
    for (int i = 0; i < 20000; ++i) {
        const BigInt a = randomBigInt(rng);
        const BigInt b = (i % 7 == 0) ? a : (i % 11 == 0) ? a.negated() : randomBigInt(rng);
        BigInt sum = a;
        sum.addAssign(b);
        BigInt difference = a;
        difference.subtractAssign(b);
        ASSERT_EQ(sum, a.add(b)) << a.toString() << " + " << b.toString();
        ASSERT_EQ(difference, a.subtract(b)) << a.toString() << " - " << b.toString();
    }
}

TEST(BigIntAssign, CarryPassesThroughEveryLimb) {
    for (std::size_t limbs : {1u, 3u, 4u, 5u, 8u, 9u, 35u}) {
        SCOPED_TRACE(limbs);
        BigInt nines;
        nines.limbs.assign(limbs, BigInt::kBase - 1);
        BigInt sum = nines;
        sum.addAssign(BigInt(1));
        EXPECT_EQ(sum, nines.add(BigInt(1)));
        EXPECT_EQ(sum.limbs.size(), limbs + 1);
        BigInt reversed(1);
        reversed.addAssign(nines);
        EXPECT_EQ(reversed, sum);
    }
}

TEST(BigIntAssign, CarryIntoNewTopLimbAndBorrowOutOfIt) {
    BigInt a = BigInt::fromString("999999999999999999");
    a.addAssign(BigInt(1));
    EXPECT_EQ(a.toString(), "1000000000000000000");
    EXPECT_EQ(a.limbs.size(), 3u);
    a.subtractAssign(BigInt(1));
    EXPECT_EQ(a.toString(), "999999999999999999");
    EXPECT_EQ(a.limbs.size(), 2u);
}

TEST(BigIntAssign, CancellationLeavesPositiveZero) {
    BigInt a = BigInt::fromString("-123456789123456789");
    a.subtractAssign(a.add(BigInt(0)));  // the operand is a copy, not an alias
    EXPECT_TRUE(a.isZero());
    EXPECT_EQ(a.sign, 1);
}

TEST(BigIntAssign, KeepsItsStorageWhenItFits) {
    BigInt a;
    a.limbs.reserve(8);
    const auto* storage = a.limbs.data();
    const BigInt step = BigInt::fromString("987654321987654321987654321");
    for (int i = 0; i < 100; ++i) a.addAssign(step);
    for (int i = 0; i < 100; ++i) a.subtractAssign(step);
    EXPECT_TRUE(a.isZero());
    EXPECT_EQ(a.limbs.data(), storage);
}

}  // namespace
}  // namespace veltrano
