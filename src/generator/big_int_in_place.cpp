// In-place signed addition on base-10^9 magnitudes. The limb loops carry and borrow
// without branches so that the per-sample phase step costs a straight pass over the limbs.
#include "generator/big_int_in_place.h"

#include <cstdint>
#include <vector>

namespace veltrano {

namespace {

using Limb = std::uint64_t;
constexpr Limb B = BigInt::kBase;

void trimHighZeros(std::vector<Limb>& v) {
    while (v.size() > 1 && v.back() == 0) v.pop_back();
}

// |a| += |b|
void addMagnitudeInPlace(std::vector<Limb>& a, const std::vector<Limb>& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0);
    Limb* pa = a.data();
    const Limb* pb = b.data();
    const std::size_t nb = b.size();
    const std::size_t na = a.size();
    Limb carry = 0;
    std::size_t i = 0;
    for (; i < nb; ++i) {
        const Limb s = pa[i] + pb[i] + carry;
        carry = static_cast<Limb>(s >= B);
        // The mask 0 - carry is all ones when carry is 1 and zero otherwise, so B is taken off
        // only on overflow without a branch: 999999999 + 1 + 0 gives 10^9, so the limb becomes 0
        // and carry 1.
        pa[i] = s - (B & (0 - carry));
    }
    // The carry runs into a's higher limbs only while it is nonzero, then stops.
    for (; carry != 0 && i < na; ++i) {
        const Limb s = pa[i] + carry;
        carry = static_cast<Limb>(s >= B);
        pa[i] = s - (B & (0 - carry));
    }
    // A carry out of the top limb becomes a new limb of value 1.
    if (carry != 0) a.push_back(carry);
}

// |a| -= |b|, for |a| >= |b|
void subtractMagnitudeInPlace(std::vector<Limb>& a, const std::vector<Limb>& b) {
    Limb* pa = a.data();
    const Limb* pb = b.data();
    const std::size_t nb = b.size();
    const std::size_t na = a.size();
    Limb borrow = 0;
    std::size_t i = 0;
    for (; i < nb; ++i) {
        // The difference wraps modulo 2^64; adding B back under the same mask brings the limb into
        // 0..B-1, e.g. 0 - 1 wraps and becomes 999999999 with borrow 1.
        const Limb d = pa[i] - pb[i] - borrow;  // wraps below zero
        borrow = static_cast<Limb>(pa[i] < pb[i] + borrow);
        pa[i] = d + (B & (0 - borrow));
    }
    for (; borrow != 0 && i < na; ++i) {
        const Limb d = pa[i] - borrow;
        // Only a zero limb passes the borrow on, turning into B - 1.
        borrow = static_cast<Limb>(pa[i] == 0);
        pa[i] = d + (B & (0 - borrow));
    }
    // Subtraction can zero the top limbs; trimming keeps at least one limb.
    trimHighZeros(a);
}

// |a| = |b| - |a|, for |b| > |a|
void reverseSubtractMagnitudeInPlace(std::vector<Limb>& a, const std::vector<Limb>& b) {
    const std::size_t na = a.size();
    // a grows to b's length; the result fits there since |b| > |a|.
    a.resize(b.size(), 0);
    Limb* pa = a.data();
    const Limb* pb = b.data();
    Limb borrow = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const Limb sub = (i < na ? pa[i] : 0) + borrow;
        const Limb d = pb[i] - sub;
        borrow = static_cast<Limb>(pb[i] < sub);
        pa[i] = d + (B & (0 - borrow));
    }
    trimHighZeros(a);
}

// Subtraction reaches here with x's sign negated, so one routine serves both.
void addSigned(BigInt& acc, const BigInt& x, std::int32_t xSign) {
    if (x.isZero()) return;
    if (acc.sign == xSign) {
        addMagnitudeInPlace(acc.limbs, x.limbs);
        return;
    }
    const int cmp = acc.compareMagnitude(x);
    // Equal magnitudes of opposite signs cancel to zero.
    if (cmp == 0) {
        setZeroInPlace(acc);
    } else if (cmp > 0) {
        subtractMagnitudeInPlace(acc.limbs, x.limbs);
    } else {
        reverseSubtractMagnitudeInPlace(acc.limbs, x.limbs);
        // The larger magnitude was x's, so the result takes its sign.
        acc.sign = xSign;
    }
}

}  // namespace

void addInPlace(BigInt& acc, const BigInt& x) { addSigned(acc, x, x.sign); }

void subtractInPlace(BigInt& acc, const BigInt& x) { addSigned(acc, x, -x.sign); }

void setZeroInPlace(BigInt& acc) {
    // Zero is one zero limb with sign +1; the storage beyond it is kept.
    acc.limbs.resize(1);
    acc.limbs[0] = 0;
    acc.sign = 1;
}

}  // namespace veltrano
