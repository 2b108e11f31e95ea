// SPDX-License-Identifier: GPL-3.0-or-later
// A pitch ratio held exactly: a fraction times rational powers of small whole numbers. A just
// interval is the fraction alone; a cents value c is 2^(c/1200); a meantone fifth is 5^(1/4).
// Products and powers stay exact; only the value in decimals is an approximation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"

namespace veltrano {

// base^exponent with 0 < exponent < 1: whole parts are folded into the pitch's fraction.
struct RootFactor {
    std::uint32_t base = 2;
    BigFraction exponent;  // reduced
};

struct Pitch {
    BigFraction ratio{BigInt(1), BigInt(1)};  // reduced, positive
    std::vector<RootFactor> roots;            // sorted by base, one per base

    static Pitch fromRatio(const BigFraction& ratio);
    // 2^(cents/1200); exact when the cents are a whole number of 1200 (1200. is 2/1).
    static Pitch fromCents(const BigFraction& cents);
    // base^(num/den), the fraction folded out.
    static Pitch root(std::uint32_t base, std::int64_t num, std::int64_t den);

    bool isRational() const { return roots.empty(); }
    // The cents above 1/1, as a double (about 15 significant digits).
    double cents() const;

    friend Pitch operator*(const Pitch& a, const Pitch& b);
    Pitch power(std::int64_t n) const;
    Pitch inverse() const { return power(-1); }
    bool operator==(const Pitch& other) const;
};

// The pitch's cents as a decimal text that a .scl reads back as cents ("408.0", "701.955"):
// exact when they are a terminating decimal, else rounded to `decimals` decimals.
std::string centsDecimalText(const Pitch& pitch, std::int32_t decimals = 40);

// a^n for a whole n of either sign (n < 0 inverts); a must not be zero when n < 0.
BigFraction fractionPower(const BigFraction& a, std::int64_t n);
// a / b for b not zero, reduced.
BigFraction fractionQuotient(const BigFraction& a, const BigFraction& b);
// log2 of a positive big integer, from its leading digits and its length.
double logTwo(const BigInt& n);
// The exact sign of a - b.
int compareFractions(const BigFraction& a, const BigFraction& b);

}  // namespace veltrano
