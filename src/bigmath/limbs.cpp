// SPDX-License-Identifier: GPL-3.0-or-later
// The limb layer's longer loops: the four-limb in-place addition, schoolbook multiplication with
// deferred carries, short division by a reciprocal, Knuth's Algorithm D and power-of-ten scaling.
#include "bigmath/limbs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace veltrano::limbs {

#ifdef VELTRANO_LIMB_CHECKS
void failedLimbCheck(const char* function, const char* message) {
    std::fprintf(stderr, "limbs::%s: precondition broken: %s\n", function, message);
    std::abort();
}
#endif

namespace {

constexpr Limb B = kBase;
__extension__ typedef unsigned __int128 Wide;  // only for multiplying by reciprocals and bounds

// floor(p / 10^9) for p below 2^60: one multiply-high by ceil(2^93 / 10^9), exact in that range.
inline Limb divBase(Limb p) {
    constexpr Limb kMagic = static_cast<Limb>(((static_cast<Wide>(1) << 93) + B - 1) / B);
    return static_cast<Limb>((static_cast<Wide>(p) * kMagic) >> 93);
}

// Each limb product is at most (10^9 - 1)^2, just under 10^18. A cell partly reduced to its
// value mod 10^9 plus the carry of the unreduced cell below holds less than
// 10^9 + (2^64 - 1) / 10^9, so it can take this many products, and the final carry, before
// it could overflow 64 bits. (The products are not below 2^60 in the sense that matters:
// 18 times 2^60 would overflow; 18 times 10^18 does not.)
constexpr std::size_t kRowsPerReduction = 18;
constexpr Wide kMaxProduct = static_cast<Wide>(B - 1) * (B - 1);
constexpr Wide kMaxCarry = std::numeric_limits<Limb>::max() / B;
static_assert(kRowsPerReduction * kMaxProduct + (B - 1) + 2 * kMaxCarry <= std::numeric_limits<Limb>::max(),
              "a 64-bit cell must hold kRowsPerReduction products on top of a partly reduced value");
static_assert((kRowsPerReduction + 1) * kMaxProduct > std::numeric_limits<Limb>::max(),
              "18 rows is the most a cell can take");

// Short division by k (1..10^9) with a reciprocal instead of a hardware divide:
// cur < k * 10^9 < 2^60, so the estimate from floor((2^64-1)/k) is at most one too small.
struct ShortDivisor {
    Limb k;
    Limb inv;
    explicit ShortDivisor(Limb divisor) : k(divisor), inv(~Limb{0} / divisor) {}
    Limb divide(Limb cur, Limb& rem) const {
        Limb q = static_cast<Limb>((static_cast<Wide>(cur) * inv) >> 64);
        Limb r = cur - q * k;
        const Limb fix = r >= k ? 1 : 0;
        q += fix;
        rem = r - fix * k;
        return q;
    }
};

// floor(d * L / 10^(9k)) for L = low[0..k): the carry that the limbs below position k pass
// upward when the whole number is multiplied by d. The carry from below is less than d, so a
// limb whose product with d leaves at least d below the next limb boundary decides it; usually
// the top limb does.
Limb carryFromBelow(const Limb* low, std::size_t k, Limb d) {
    if (d == 1) return 0;
    std::size_t l = k;
    while (l > 0 && (d * low[l - 1]) % B + d > B) --l;
    Limb c = l == 0 ? 0 : d * low[l - 1] / B;
    for (++l; l <= k; ++l) {
        const Limb t = d * low[l - 1];
        c = t / B + (t % B + c >= B ? 1 : 0);
    }
    return c;
}

// Limbs k .. k+count-1 of d * (x[0..k+count)), written to out; count limbs must hold them.
void leadingScaled(const Limb* x, std::size_t k, std::size_t count, Limb d, Limb* out) {
    Limb carry = carryFromBelow(x, k, d);
    for (std::size_t i = 0; i < count; ++i) {
        const Limb t = d * x[k + i] + carry;
        carry = t / B;
        out[i] = t - carry * B;
    }
}

// Step D4 of Algorithm D: u[0..n] -= q * v[0..n), every limb of u[0..n) ending in 0..B-1.
// Returns the new top limb u[n] as a signed value; negative means q was one too large.
std::int64_t multiplySubtract(Limb* u, const Limb* v, std::size_t n, Limb q) {
    std::int64_t borrow = 0;
    if (q == 1) {
        // The most frequent digit in gcd's divisions: a plain subtraction.
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t s = static_cast<std::int64_t>(u[i]) - static_cast<std::int64_t>(v[i]) - borrow;
            borrow = static_cast<std::int64_t>(static_cast<Limb>(s) >> 63);
            u[i] = static_cast<Limb>(s + (static_cast<std::int64_t>(B) & -borrow));
        }
        return static_cast<std::int64_t>(u[n]) - borrow;
    }
    // The products are split first, so the only chain from limb to limb is a borrow of 0, 1 or 2.
    Limb prevHi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Limb p = q * v[i];
        const Limb hi = divBase(p);
        const Limb lo = p - hi * B;
        const std::int64_t s = static_cast<std::int64_t>(u[i]) - static_cast<std::int64_t>(lo) -
                               static_cast<std::int64_t>(prevHi) - borrow;
        borrow = (s < 0 ? 1 : 0) + (s < -static_cast<std::int64_t>(B) ? 1 : 0);
        u[i] = static_cast<Limb>(s + borrow * static_cast<std::int64_t>(B));
        prevHi = hi;
    }
    return static_cast<std::int64_t>(u[n]) - static_cast<std::int64_t>(prevHi) - borrow;
}

// Four limbs at a time with GCC and Clang vector extensions. On x86-64 the addition (and the
// multiplication below) is built twice, for AVX2 and for plain SSE2, and the loader picks the
// one the processor runs; not under ThreadSanitizer, whose instrumented picker would run
// before its runtime starts.
using LimbQuad = Limb __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__)
#define VELTRANO_LIMB_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELTRANO_LIMB_CLONES
#endif

// (lane 3 of low, lanes 0..2 of high). A macro, as are the loads and stores below: a
// 32-byte vector passed to or from a function would need AVX in the plain build.
#if defined(__clang__)
#define VELTRANO_STRADDLE(low, high) __builtin_shufflevector(low, high, 3, 4, 5, 6)
#else
#define VELTRANO_STRADDLE(low, high) __builtin_shuffle(low, high, LimbQuad{3, 4, 5, 6})
#endif

// a[0..n) += b[0..n), returns the carry out of limb n-1.
//
// A carry-select adder in base 10^9 without the serial carry chain: each limb takes the
// carry that its lower neighbour generates by itself (sum >= B), not one that the neighbour
// merely passes on, so the limbs are independent and go four at a time. The guess is wrong
// only where a sum of exactly B-1 receives a carry; the lowest such limb then comes out as
// exactly B, which the check sees, and a plain carry pass over the guessed limbs (each at
// most B) gives the exact digits.
VELTRANO_LIMB_CLONES Limb addQuads(Limb* a, const Limb* b, std::size_t n) {
    const LimbQuad base = {B, B, B, B};
    const LimbQuad one = {1, 1, 1, 1};
    const LimbQuad zero = {0, 0, 0, 0};
    LimbQuad generated = zero;  // lane 3: the carry generated by the limb below the quad
    LimbQuad allBelowBase = one;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        LimbQuad x;
        LimbQuad y;
        std::memcpy(&x, a + j, sizeof x);
        std::memcpy(&y, b + j, sizeof y);
        const LimbQuad reduced = x + y - base;
        const LimbQuad noCarry = reduced >> 63;  // 1 when the sum is below B: reduced wrapped
        const LimbQuad carry = one - noCarry;
        const LimbQuad digit = reduced + (base & (zero - noCarry)) + VELTRANO_STRADDLE(generated, carry);
        allBelowBase &= (digit - base) >> 63;
        std::memcpy(a + j, &digit, sizeof digit);
        generated = carry;
    }
    Limb exact = allBelowBase[0] & allBelowBase[1] & allBelowBase[2] & allBelowBase[3];
    Limb carryOut = generated[3];
    for (; j < n; ++j) {
        const Limb reduced = a[j] + b[j] - B;
        const Limb noCarry = reduced >> 63;
        const Limb digit = reduced + (B & (0 - noCarry)) + carryOut;
        exact &= (digit - B) >> 63;
        a[j] = digit;
        carryOut = 1 - noCarry;
    }
    if (exact != 0) return carryOut;
    return carryOut | addCarry(a, a, n, 0);
}

}  // namespace

Limb addWide(Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    VELTRANO_LIMB_CHECK(na >= nb, "the first operand is the longer");
    VELTRANO_LIMB_CHECK(check::sameOrDisjoint(a, na, b, nb), "b is a or overlaps it not");
    VELTRANO_LIMB_CHECK(check::digits(a, na) && check::digits(b, nb), "limbs below 10^9");
    const Limb carry = addQuads(a, b, nb);
    if (carry == 0 || na == nb) return carry;
    return add(a + nb, a + nb, na - nb, &carry, 1);
}

// Schoolbook multiplication with deferred carries: the inner loop is a plain multiply-add
// with no division per product; after every kRowsPerReduction rows each
// cell keeps its value mod 10^9 plus the carry of the cell below; the exact carry chain runs
// once at the end. Built twice like addQuads: the AVX2 build takes four columns per step, where
// the plain build's scalar loop measured slower and moved with the code's alignment.
VELTRANO_LIMB_CLONES void multiply(Limb* __restrict r, const Limb* __restrict a, std::size_t na,
                                   const Limb* __restrict b, std::size_t nb) {
    VELTRANO_LIMB_CHECK(nb >= 1, "b holds at least one limb");
    VELTRANO_LIMB_CHECK(check::disjoint(r, na + nb, a, na) && check::disjoint(r, na + nb, b, nb),
                        "r overlaps neither operand");
    VELTRANO_LIMB_CHECK(check::zeros(r, na + nb), "r zero on entry");
    VELTRANO_LIMB_CHECK(check::digits(a, na) && check::digits(b, nb), "limbs below 10^9");
    for (std::size_t i0 = 0; i0 < na; i0 += kRowsPerReduction) {
        const std::size_t i1 = std::min(na, i0 + kRowsPerReduction);
        std::size_t i = i0;
        // Two rows at a time: one load and store of r per two products.
        for (; i + 1 < i1; i += 2) {
            const Limb a0 = static_cast<std::uint32_t>(a[i]);
            const Limb a1 = static_cast<std::uint32_t>(a[i + 1]);
            Limb* ri = r + i;
            ri[0] += a0 * static_cast<std::uint32_t>(b[0]);
            for (std::size_t j = 1; j < nb; ++j) {
                ri[j] += a0 * static_cast<std::uint32_t>(b[j]) + a1 * static_cast<std::uint32_t>(b[j - 1]);
            }
            ri[nb] += a1 * static_cast<std::uint32_t>(b[nb - 1]);
        }
        for (; i < i1; ++i) {
            const Limb ai = static_cast<std::uint32_t>(a[i]);
            Limb* ri = r + i;
            for (std::size_t j = 0; j < nb; ++j) ri[j] += ai * static_cast<std::uint32_t>(b[j]);
        }
        if (i1 == na) break;
        // Cells i0 .. i1+nb-2 were touched; cell i1+nb-1 receives the last carry.
        for (std::size_t k = i1 + nb - 1; k > i0; --k) {
            const Limb hi = r[k - 1] / B;
            r[k] = (r[k] - (r[k] / B) * B) + hi;
        }
        r[i0] %= B;
    }
    Limb carry = 0;
    for (std::size_t k = 0; k < na + nb; ++k) {
        const Limb t = r[k] + carry;
        carry = t / B;
        r[k] = t - carry * B;
    }
}

Limb divideSmall(Limb* v, std::size_t n, Limb k) {
    VELTRANO_LIMB_CHECK(k >= 1 && k <= kBase, "divisor in 1..10^9");
    VELTRANO_LIMB_CHECK(check::digits(v, n), "limbs below 10^9");
    const ShortDivisor sd(k);
    Limb rem = 0;
    for (std::size_t i = n; i-- > 0;) v[i] = sd.divide(rem * B + v[i], rem);
    return rem;
}

Limb remainderSmall(const Limb* v, std::size_t n, Limb k) {
    VELTRANO_LIMB_CHECK(k >= 1 && k <= kBase, "divisor in 1..10^9");
    VELTRANO_LIMB_CHECK(check::digits(v, n), "limbs below 10^9");
    const ShortDivisor sd(k);
    Limb rem = 0;
    for (std::size_t i = n; i-- > 0;) sd.divide(rem * B + v[i], rem);
    return rem;
}

// Knuth, TAOCP vol. 2, 4.3.1, Algorithm D, in base 10^9.
//
// Deviation from the book: D1 does not multiply u and v by d. Step D3 only reads the three
// leading limbs of d*u and the two of d*v, and those are computed exactly on the fly
// (leadingScaled). The trial digits, the add-back decisions and the quotient are exactly the
// book's, and since u itself is never scaled its remainder needs no division by d at the end
// (step D8 is empty). This saves three passes over the operands, which matters for gcd's many
// short divisions.
void divide(Limb* u, std::size_t m, const Limb* v, std::size_t n, Limb* q) {
    VELTRANO_LIMB_CHECK(n >= 2 && v[n - 1] != 0, "divisor of two limbs or more with a non-zero top limb");
    VELTRANO_LIMB_CHECK(u[m + n] == 0, "the dividend followed by one zero limb");
    VELTRANO_LIMB_CHECK(check::digits(u, m + n) && check::digits(v, n), "limbs below 10^9");
    VELTRANO_LIMB_CHECK(check::disjoint(u, m + n + 1, v, n), "u overlaps not the divisor");
    VELTRANO_LIMB_CHECK(q == nullptr || (check::disjoint(q, m + 1, u, m + n + 1) && check::disjoint(q, m + 1, v, n)),
                        "q overlaps neither u nor the divisor");
    // D1. normalization factor, and the two leading limbs of the normalized divisor.
    const Limb d = B / (v[n - 1] + 1);
    Limb vTop[2];
    leadingScaled(v, n - 2, 2, d, vTop);
    const Limb v1 = vTop[1];
    const Limb v0 = vTop[0];

    // D2. loop over the quotient digits from the top (D7 is the loop's step).
    for (std::size_t j = m + 1; j-- > 0;) {
        Limb* uj = u + j;
        // D3. trial digit from the three leading limbs of the normalized remainder.
        Limb uTop[3];
        leadingScaled(u, j + n - 2, 3, d, uTop);
        const Limb t = uTop[2] * B + uTop[1];
        Limb qhat = t / v1;
        Limb rhat = t - qhat * v1;
        while (qhat >= B || qhat * v0 > rhat * B + uTop[0]) {
            --qhat;
            rhat += v1;
            if (rhat >= B) break;
        }
        if (qhat != 0) {
            // D4. multiply and subtract.
            const std::int64_t top = multiplySubtract(uj, v, n, qhat);
            if (top < 0) {
                // D6. add back: the trial digit was one too large. The carry out of the top
                // cancels the borrow, leaving uj[n] = 0.
                --qhat;
                add(uj, uj, n, v, n);
                uj[n] = 0;
            } else {
                uj[n] = static_cast<Limb>(top);
            }
        }
        // D5. store the digit.
        if (q != nullptr) q[j] = qhat;
    }
}

void multiplyPow10(Limb* r, const Limb* a, std::size_t n, std::size_t k) {
    VELTRANO_LIMB_CHECK(check::disjoint(r, n + k / 9 + 1, a, n), "r overlaps not a");
    VELTRANO_LIMB_CHECK(check::digits(a, n), "limbs below 10^9");
    const std::size_t whole = k / 9;
    std::fill(r, r + whole, Limb{0});
    r[whole + n] = multiplySmall(r + whole, a, n, kPow10[k % 9]);
}

std::size_t dividePow10(Limb* v, std::size_t n, std::size_t k) {
    VELTRANO_LIMB_CHECK(check::digits(v, n), "limbs below 10^9");
    const std::size_t whole = k / 9;
    if (n <= whole) return 0;
    const std::size_t left = n - whole;
    if (whole > 0) std::memmove(v, v + whole, left * sizeof(Limb));
    if (k % 9 != 0) divideSmall(v, left, kPow10[k % 9]);
    return left;
}

}  // namespace veltrano::limbs
