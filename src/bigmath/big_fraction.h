// SPDX-License-Identifier: GPL-3.0-or-later
// Exact fractions of two big integers, carrying the N : 0 = N flag.
// BigFraction is the generator side's; BigFractionOm the formula engine's twin,
// which reduces itself once its denominator passes 140 limbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bigmath/big_int.h"

namespace veltrano {

// autoReduceLimbs: a denominator with more limbs than this is reduced at construction (0: never).
template <class Int, std::size_t autoReduceLimbs>
class BasicBigFraction {
public:
    Int num;
    Int den{1};
    bool zeroDivTrigger = false;

    BasicBigFraction() = default;
    // numerator/denominator as given, the sign on the numerator; a zero denominator gives
    // N/1 with the flag set (N : 0 = N). Reduced only past autoReduceLimbs.
    BasicBigFraction(Int numerator, Int denominator, bool trigger = false);
    // The same value in lowest terms.
    static BasicBigFraction reduced(Int numerator, Int denominator, bool trigger = false);
    // Whether the constructor reduces numerator/denominator by itself (a long denominator):
    // the one place of that rule.
    static bool autoReduces(const Int& numerator, const Int& denominator) {
        return !numerator.isZero() && autoReduceLimbs > 0 && denominator.limbs.size() > autoReduceLimbs;
    }

    void reduce();
    // Rounded (half away from zero) decimal text with `digits` fractional digits, trailing zeros cut.
    std::string toDecimalString(std::int32_t digits) const;

    static BasicBigFraction add(const BasicBigFraction& a, const BasicBigFraction& b);
    static BasicBigFraction subtract(const BasicBigFraction& a, const BasicBigFraction& b);
    static BasicBigFraction multiply(const BasicBigFraction& a, const BasicBigFraction& b);

private:
    enum class Form { AsGiven, LowestTerms };
    BasicBigFraction(Int numerator, Int denominator, bool trigger, Form form);

    template <bool negateRight>
    static BasicBigFraction addOrSubtract(const BasicBigFraction& a, const BasicBigFraction& b);
};

using BigFraction = BasicBigFraction<BigInt, 0>;
using BigFractionOm = BasicBigFraction<BigIntOm, 140>;

extern template class BasicBigFraction<BigInt, 0>;
extern template class BasicBigFraction<BigIntOm, 140>;

// num/den as a double, within a few units in its last place: the top three limbs of each term
// (60 bits and more) and a power of 10^9 for the difference in their lengths; infinite
// beyond the doubles' range, NaN for a zero denominator. The one way this tool turns an
// exact fraction into a double, so that every figure shown of one tone agrees.
double toDouble(const BigInt& numerator, const BigInt& denominator);
inline double toDouble(const BigFraction& f) { return toDouble(f.num, f.den); }

// A decimal text without its white space and with "," read as ".": both separators count.
std::string cleanDecimalText(std::string_view text);

// The value of a decimal text times 10^scale, truncated toward zero. Never fails:
// white space is ignored, ',' counts as '.', any other stray character is dropped.
BigInt parseScaledDecimal(std::string_view text, std::int32_t scale);

}  // namespace veltrano
