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

// |a| += |b| for b of four limbs or more, or longer than a.
void addMagnitudeWide(std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

// The magnitudes alone, for the per-sample step on non-negative numbers: |a| += |b|.
// Inline, so that a short tone step is a few instructions.
inline void addMagnitudeInPlace(std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    constexpr std::uint64_t base = BigInt::kBase;
    if (b.size() >= 4 || a.size() < b.size()) {
        addMagnitudeWide(a, b);
        return;
    }
    std::uint64_t carry = 0;
    std::size_t i = 0;
    for (; i < b.size(); ++i) {
        const std::uint64_t s = a[i] + b[i] + carry;
        carry = static_cast<std::uint64_t>(s >= base);
        a[i] = s - (base & (0 - carry));
    }
    for (; carry != 0 && i < a.size(); ++i) {
        const std::uint64_t s = a[i] + carry;
        carry = static_cast<std::uint64_t>(s >= base);
        a[i] = s - (base & (0 - carry));
    }
    if (carry != 0) a.push_back(carry);
}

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
