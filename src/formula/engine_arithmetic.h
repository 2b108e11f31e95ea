// SPDX-License-Identifier: GPL-3.0-or-later
// The formula engine's fraction arithmetic with its safety bounds: every product is size-checked
// before it is formed and every evaluation has a work allowance. Fractions are built and reduced
// by BigFractionOm itself; these wrappers only add the checks and the metering around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "base/digit_bound.h"
#include "bigmath/big_fraction.h"

namespace veltrano {

// The autoreduction limit is a parameter of the fraction type; read it from there.
template <class Int, std::size_t limbs>
constexpr std::size_t autoReduceLimbsOf(const BasicBigFraction<Int, limbs>*) {
    return limbs;
}
// Denominators longer than this many limbs make BigFractionOm reduce itself.
inline constexpr std::size_t kAutoReduceLimbs = autoReduceLimbsOf(static_cast<const BigFractionOm*>(nullptr));

// Largest |x| accepted by exp; e^20000 has 8686 integer digits.
inline constexpr std::int64_t kMaxExpArgument = 20000;
// Work allowance of one evaluation, in limb products (well under a second of arithmetic; raised
// by a tenth when the linear passes began to count, so that what fitted before still fits).
inline constexpr std::uint64_t kWorkAllowance = 1100000000ULL;

inline constexpr const char* kTooManyDigitsMessage =
    "Errore Sicurezza: Numero intermedio troppo grande (oltre 30000 cifre).";
inline constexpr const char* kExpArgumentMessage =
    "Errore Sicurezza: Argomento di exp troppo grande (oltre 20000 in valore assoluto).";
inline constexpr const char* kTooMuchWorkMessage =
    "Errore Sicurezza: Calcolo troppo oneroso (limite di lavoro superato).";

// One evaluation's allowance: while one is alive on this thread, every BigIntOm operation and
// the charges below count against it, and kTooMuchWorkMessage is thrown past it. Without one
// nothing is metered.
class WorkAllowanceScope {
public:
    explicit WorkAllowanceScope(std::uint64_t allowance = kWorkAllowance)
        : meter_(allowance, kTooMuchWorkMessage) {}
    std::uint64_t used() const { return meter_.used(); }

private:
    LimbWorkMeter meter_;
};

// Work the limb operations do not see: allocation around a product, a reduction's estimate.
inline void chargeWork(std::uint64_t units) { LimbWorkMeter::charge(units); }

// The digit bound's refusal, a type of its own so that a power of an approximation can take
// the other path when it meets it.
struct DigitBoundError : std::runtime_error {
    DigitBoundError() : std::runtime_error(kTooManyDigitsMessage) {}
};

// Throws DigitBoundError when x has more than kMaxIntermediateDigits digits.
void checkDigits(const BigIntOm& x);

// a * b, refused before the work when the product cannot fit the digit bound.
BigIntOm boundedMultiply(const BigIntOm& a, const BigIntOm& b);
// a * b without the digit bound (library intermediates are bounded by their arguments), with
// the call's overhead charged beside the products.
BigIntOm meteredMultiply(const BigIntOm& a, const BigIntOm& b);
// a / b truncated toward zero, with the call's overhead charged.
BigIntOm meteredQuotient(const BigIntOm& a, const BigIntOm& b);
// (a * b) / 10^k truncated toward zero: one fixed-point product at scale 10^k.
BigIntOm mulCut(const BigIntOm& a, const BigIntOm& b, std::int32_t k);

// BigFractionOm's constructor and its reduced(), with the reduction they make (always for
// reduced, for a long denominator otherwise) charged to the work allowance before it runs:
// a gcd cannot be stopped halfway.
BigFractionOm makeFraction(BigIntOm num, BigIntOm den, bool trigger = false);
BigFractionOm makeReducedFraction(BigIntOm num, BigIntOm den, bool trigger = false);
// x.reduce(), charged the same way; past the allowance x is left as it was.
void reduceFraction(BigFractionOm& x);

// BigFractionOm's add, subtract and multiply under the bounds.
BigFractionOm boundedAdd(const BigFractionOm& a, const BigFractionOm& b);
BigFractionOm boundedSubtract(const BigFractionOm& a, const BigFractionOm& b);
BigFractionOm boundedMultiply(const BigFractionOm& a, const BigFractionOm& b);

}  // namespace veltrano
