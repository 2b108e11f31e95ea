// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded, metered fraction arithmetic of the formula engine.
#include "formula/engine_arithmetic.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace veltrano {

namespace {

// Work units are limb products of schoolbook multiplication, as LimbWorkMeter counts them.
constexpr std::uint64_t kDivisionWeight = LimbWorkMeter::kDivisionWeight;
// Allocation and the linear passes around each product or quotient.
constexpr std::uint64_t kCallOverhead = 200;
// Euclid's gcd with Knuth's division: one division of the longer operand by the shorter (s
// limbs), then about 17 steps per limb of s, each dividing the current remainders: a*s^2. Here
// a is 12 to 20 ns, weighted so that long reductions run at the rate the rest of the metering
// runs at in practice, about half a nanosecond a unit. Short ones cost more per s^2, but they
// come only with function results, whose series cost far more.
constexpr std::uint64_t kGcdWeight = 25;

// Charged before reducing num/den. It covers the two quotients by the gcd as well: they are
// long only when the gcd is, and then Euclid ended early.
std::uint64_t reductionWork(const BigIntOm& num, const BigIntOm& den) {
    const std::uint64_t l = std::max(num.limbs.size(), den.limbs.size());
    const std::uint64_t s = std::min(num.limbs.size(), den.limbs.size());
    return kDivisionWeight * (l - s + 1) * s + kGcdWeight * s * s + kCallOverhead;
}

}  // namespace

void checkDigits(const BigIntOm& x) {
    if (x.digitCount() > kMaxIntermediateDigits) throw DigitBoundError();
}

BigIntOm boundedMultiply(const BigIntOm& a, const BigIntOm& b) {
    if (a.isZero() || b.isZero()) return BigIntOm();
    // The product has a.digitCount() + b.digitCount() digits, or one fewer.
    if (a.digitCount() + b.digitCount() - 1 > kMaxIntermediateDigits) throw DigitBoundError();
    BigIntOm p = meteredMultiply(a, b);
    checkDigits(p);
    return p;
}

BigIntOm meteredMultiply(const BigIntOm& a, const BigIntOm& b) {
    chargeWork(kCallOverhead);
    return a.multiply(b);
}

BigIntOm meteredQuotient(const BigIntOm& a, const BigIntOm& b) {
    chargeWork(kCallOverhead);
    return a.quotient(b);
}

BigIntOm mulCut(const BigIntOm& a, const BigIntOm& b, std::int32_t k) {
    return meteredMultiply(a, b).dividePow10(k);
}

void reduceFraction(BigFractionOm& x) {
    chargeWork(reductionWork(x.num, x.den));
    x.reduce();
}

BigFractionOm makeFraction(BigIntOm num, BigIntOm den, bool trigger) {
    if (BigFractionOm::autoReduces(num, den)) chargeWork(reductionWork(num, den));
    return BigFractionOm(std::move(num), std::move(den), trigger);
}

BigFractionOm makeReducedFraction(BigIntOm num, BigIntOm den, bool trigger) {
    if (!num.isZero()) chargeWork(reductionWork(num, den));
    return BigFractionOm::reduced(std::move(num), std::move(den), trigger);
}

namespace {

enum class Sum { Add, Subtract };

BigFractionOm boundedAddOrSubtract(const BigFractionOm& a, const BigFractionOm& b, Sum sum) {
    const bool trigger = a.zeroDivTrigger || b.zeroDivTrigger;
    auto join = [sum](const BigIntOm& x, const BigIntOm& y) {
        BigIntOm s = sum == Sum::Subtract ? x.subtract(y) : x.add(y);
        checkDigits(s);
        return s;
    };
    if (a.den == b.den) {
        return makeFraction(join(a.num, b.num), a.den, trigger);
    }
    return makeFraction(join(boundedMultiply(a.num, b.den), boundedMultiply(b.num, a.den)),
                        boundedMultiply(a.den, b.den), trigger);
}

}  // namespace

BigFractionOm boundedAdd(const BigFractionOm& a, const BigFractionOm& b) { return boundedAddOrSubtract(a, b, Sum::Add); }

BigFractionOm boundedSubtract(const BigFractionOm& a, const BigFractionOm& b) {
    return boundedAddOrSubtract(a, b, Sum::Subtract);
}

BigFractionOm boundedMultiply(const BigFractionOm& a, const BigFractionOm& b) {
    return makeFraction(boundedMultiply(a.num, b.num), boundedMultiply(a.den, b.den),
                        a.zeroDivTrigger || b.zeroDivTrigger);
}

}  // namespace veltrano
