// SPDX-License-Identifier: GPL-3.0-or-later
// Rational powers through the engine's exp and ln; the engine's number types stay in this
// folder, the value leaves as a BigFraction.
#include "formula/root_power.h"

#include "formula/engine_arithmetic.h"
#include "formula/function_library.h"

namespace veltrano {

namespace {

BigFractionOm toEngine(const BigFraction& f) {
    return BigFractionOm(BigIntOm::fromString(f.num.toString()), BigIntOm::fromString(f.den.toString()));
}

BigFraction fromEngine(const BigFractionOm& f) {
    return BigFraction(BigInt::fromString(f.num.toString()), BigInt::fromString(f.den.toString()));
}

}  // namespace

BigFraction rootPower(const BigFraction& base, const BigFraction& exponent, std::int32_t digits) {
    if (exponent.num.isZero()) return BigFraction(BigInt(1), BigInt(1));
    bool trigger = false;
    const BigFractionOm logarithm = lnFrac(toEngine(base), digits, trigger, nullptr);
    return fromEngine(expFrac(boundedMultiply(toEngine(exponent), logarithm), digits));
}

BigFraction naturalLog(const BigFraction& x, std::int32_t digits) {
    bool trigger = false;
    return fromEngine(lnFrac(toEngine(x), digits, trigger, nullptr));
}

}  // namespace veltrano
