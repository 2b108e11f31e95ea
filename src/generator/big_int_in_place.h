// Signed addition and subtraction that update a BigInt in place, keeping its limb
// storage: the generator's phase counter advances once per sample and must not allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "bigmath/big_int.h"

namespace veltrano {

// acc = acc + x, the same value as acc.add(x). Allocates only when acc outgrows its capacity.
void addInPlace(BigInt& acc, const BigInt& x);
// acc = acc - x, the same value as acc.subtract(x).
void subtractInPlace(BigInt& acc, const BigInt& x);
// acc = 0 without giving back its limb storage.
void setZeroInPlace(BigInt& acc);

// The magnitudes alone, for the per-sample step on non-negative numbers: |a| += |b|.
void addMagnitudeInPlace(std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

// BigInt::compareMagnitude, inline: the per-sample wrap test usually decides on the sizes
// or the top limb.
inline int compareMagnitudes(const BigInt& x, const BigInt& y) {
    const std::size_t n = x.limbs.size();
    if (n != y.limbs.size()) return n < y.limbs.size() ? -1 : 1;
    for (std::size_t i = n; i-- > 0;) {
        if (x.limbs[i] != y.limbs[i]) return x.limbs[i] < y.limbs[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace veltrano
