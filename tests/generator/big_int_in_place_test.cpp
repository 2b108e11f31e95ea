// The in-place phase arithmetic must give exactly the values of BigInt's own add and
// subtract, signs, carries past the top limb and cancellation to zero included.
#include "generator/big_int_in_place.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace veltrano {
namespace {

BigInt randomBigInt(std::mt19937_64& rng) {
    // Few limbs, and digits biased to 0 and 9 so that carries and borrows run far.
    const int limbs = static_cast<int>(rng() % 6) + 1;
    std::string text = (rng() % 2 == 0) ? "-" : "";
    for (int i = 0; i < limbs * 9; ++i) {
        const unsigned pick = static_cast<unsigned>(rng() % 4);
        text.push_back(pick == 0 ? '0' : pick == 1 ? '9' : static_cast<char>('0' + rng() % 10));
    }
    return BigInt::fromString(text);
}

TEST(BigIntInPlace, MatchesValueArithmeticOnRandomOperands) {
    std::mt19937_64 rng(20240613);
    for (int i = 0; i < 20000; ++i) {
        const BigInt a = randomBigInt(rng);
        const BigInt b = (i % 7 == 0) ? a : (i % 11 == 0) ? a.negated() : randomBigInt(rng);
        BigInt sum = a;
        addInPlace(sum, b);
        BigInt difference = a;
        subtractInPlace(difference, b);
        ASSERT_EQ(sum, a.add(b)) << a.toString() << " + " << b.toString();
        ASSERT_EQ(difference, a.subtract(b)) << a.toString() << " - " << b.toString();
    }
}

TEST(BigIntInPlace, CarryIntoNewTopLimbAndBorrowOutOfIt) {
    BigInt a = BigInt::fromString("999999999999999999");
    addInPlace(a, BigInt(1));
    EXPECT_EQ(a.toString(), "1000000000000000000");
    EXPECT_EQ(a.limbs.size(), 3u);
    subtractInPlace(a, BigInt(1));
    EXPECT_EQ(a.toString(), "999999999999999999");
    EXPECT_EQ(a.limbs.size(), 2u);
}

TEST(BigIntInPlace, CancellationLeavesPositiveZero) {
    BigInt a = BigInt::fromString("-123456789123456789");
    subtractInPlace(a, a.add(BigInt(0)));  // the operand is a copy, not an alias
    EXPECT_TRUE(a.isZero());
    EXPECT_EQ(a.sign, 1);
}

TEST(BigIntInPlace, KeepsItsStorageWhenItFits) {
    BigInt a;
    a.limbs.reserve(8);
    const auto* storage = a.limbs.data();
    const BigInt step = BigInt::fromString("987654321987654321987654321");
    for (int i = 0; i < 100; ++i) addInPlace(a, step);
    for (int i = 0; i < 100; ++i) subtractInPlace(a, step);
    EXPECT_TRUE(a.isZero());
    EXPECT_EQ(a.limbs.data(), storage);
}

}  // namespace
}  // namespace veltrano
