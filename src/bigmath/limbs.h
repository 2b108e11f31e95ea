// SPDX-License-Identifier: GPL-3.0-or-later
// The limb layer: unsigned magnitudes as ranges of base-10^9 limbs, least significant first,
// passed as pointer and length. BigInt, BigIntOm, the generator's phase counter and the formula
// engine all do their limb loops here. Nothing allocates; callers size the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef VELTRANO_LIMB_CHECKS
#include <functional>
#endif

namespace veltrano::limbs {

using Limb = std::uint64_t;
inline constexpr Limb kBase = 1000000000ULL;

// The preconditions below are checked only in a build configured with VELTRANO_CHECK_LIMBS
// (scripts/asan.sh): a broken one aborts with its message. Elsewhere the checks compile to
// nothing, so the limb loops stay as measured.
#ifdef VELTRANO_LIMB_CHECKS
[[noreturn]] void failedLimbCheck(const char* function, const char* message);
#define VELTRANO_LIMB_CHECK(condition, message) \
    ((condition) ? void(0) : ::veltrano::limbs::failedLimbCheck(__func__, message))

namespace check {
inline bool below(const Limb* v, std::size_t n, Limb bound) {
    for (std::size_t i = 0; i < n; ++i) {
        if (v[i] >= bound) return false;
    }
    return true;
}
// Every limb a base-10^9 digit.
inline bool digits(const Limb* v, std::size_t n) { return below(v, n, kBase); }
inline bool zeros(const Limb* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (v[i] != 0) return false;
    }
    return true;
}
inline bool trimmed(const Limb* v, std::size_t n) { return n == 1 || (n > 1 && v[n - 1] != 0); }
// std::less orders unrelated pointers too, so any two ranges can be compared.
inline bool disjoint(const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    const std::less<const Limb*> before;
    return na == 0 || nb == 0 || !before(b, a + na) || !before(a, b + nb);
}
// The in-place forms: the output is the input itself or apart from it, never shifted.
inline bool sameOrDisjoint(const Limb* r, std::size_t nr, const Limb* a, std::size_t na) {
    return r == a || disjoint(r, nr, a, na);
}
}  // namespace check
#else
#define VELTRANO_LIMB_CHECK(condition, message) ((void)0)
#endif

// 10^0 .. 10^9: the factors of power-of-ten scaling within one limb.
inline constexpr Limb kPow10[10] = {1ULL,      10ULL,      100ULL,      1000ULL,      10000ULL,
                                    100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL};

// n without the high zero limbs, never below 1.
inline std::size_t trimmedSize(const Limb* v, std::size_t n) {
    VELTRANO_LIMB_CHECK(n >= 1, "a range holds at least one limb");
    while (n > 1 && v[n - 1] == 0) --n;
    return n;
}

// Magnitudes of two trimmed ranges: -1, 0 or +1.
inline int compare(const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    VELTRANO_LIMB_CHECK(check::trimmed(a, na) && check::trimmed(b, nb), "both ranges trimmed");
    if (na != nb) return na < nb ? -1 : 1;
    for (std::size_t i = na; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// r[0..n) = a[0..n) + carry (carry 0 or 1); returns the carry out. r may be a. A limb of a
// may also be 10^9 itself (addWide's carry pass over its guessed limbs).
inline Limb addCarry(Limb* r, const Limb* a, std::size_t n, Limb carry) {
    VELTRANO_LIMB_CHECK(carry <= 1, "carry 0 or 1");
    VELTRANO_LIMB_CHECK(check::sameOrDisjoint(r, n, a, n), "r is a or overlaps it not");
    VELTRANO_LIMB_CHECK(check::below(a, n, kBase + 1), "limbs at most 10^9");
    for (std::size_t i = 0; i < n; ++i) {
        const Limb s = a[i] + carry;
        carry = static_cast<Limb>(s >= kBase);
        r[i] = s - (kBase & (0 - carry));
    }
    return carry;
}

// r[0..na) = a[0..na) + b[0..nb) for na >= nb; returns the carry out of limb na-1.
// r may be a or b: each limb is read before it is written.
inline Limb add(Limb* r, const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    VELTRANO_LIMB_CHECK(na >= nb, "the first operand is the longer");
    VELTRANO_LIMB_CHECK(check::sameOrDisjoint(r, na, a, na) && check::sameOrDisjoint(r, na, b, nb),
                        "r is a, b or overlaps neither");
    VELTRANO_LIMB_CHECK(check::digits(a, na) && check::digits(b, nb), "limbs below 10^9");
    Limb carry = 0;
    for (std::size_t i = 0; i < nb; ++i) {
        const Limb s = a[i] + b[i] + carry;
        carry = static_cast<Limb>(s >= kBase);
        r[i] = s - (kBase & (0 - carry));
    }
    if (r == a) {
        // In place the untouched limbs stay; only a running carry needs to go further.
        for (std::size_t i = nb; carry != 0 && i < na; ++i) {
            const Limb s = a[i] + carry;
            carry = static_cast<Limb>(s >= kBase);
            r[i] = s - (kBase & (0 - carry));
        }
        return carry;
    }
    return addCarry(r + nb, a + nb, na - nb, carry);
}

// a[0..na) += b[0..nb) in place for na >= nb, four limbs at a time (the phase counter's
// per-sample step on long counters: measured faster than add's carry chain from about four
// limbs up); returns the carry out.
Limb addWide(Limb* a, std::size_t na, const Limb* b, std::size_t nb);

// r[0..na) = a[0..na) - b[0..nb) for na >= nb; returns the borrow out (0 when a >= b).
// r may be a or b, as for add.
inline Limb subtract(Limb* r, const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    VELTRANO_LIMB_CHECK(na >= nb, "the first operand is the longer");
    VELTRANO_LIMB_CHECK(check::sameOrDisjoint(r, na, a, na) && check::sameOrDisjoint(r, na, b, nb),
                        "r is a, b or overlaps neither");
    VELTRANO_LIMB_CHECK(check::digits(a, na) && check::digits(b, nb), "limbs below 10^9");
    Limb borrow = 0;
    for (std::size_t i = 0; i < nb; ++i) {
        const Limb sub = b[i] + borrow;
        const Limb d = a[i] - sub;  // wraps below zero
        borrow = static_cast<Limb>(a[i] < sub);
        r[i] = d + (kBase & (0 - borrow));
    }
    for (std::size_t i = nb; i < na; ++i) {
        if (borrow == 0 && r == a) break;
        const Limb d = a[i] - borrow;
        borrow = static_cast<Limb>(a[i] < borrow);
        r[i] = d + (kBase & (0 - borrow));
    }
    return borrow;
}

// r[0..n) = a[0..n) * k for k below 10^9; returns the limb carried out. r may be a.
inline Limb multiplySmall(Limb* r, const Limb* a, std::size_t n, Limb k) {
    VELTRANO_LIMB_CHECK(k < kBase, "factor below 10^9");
    VELTRANO_LIMB_CHECK(check::sameOrDisjoint(r, n, a, n), "r is a or overlaps it not");
    VELTRANO_LIMB_CHECK(check::digits(a, n), "limbs below 10^9");
    Limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Limb t = a[i] * k + carry;
        carry = t / kBase;
        r[i] = t - carry * kBase;
    }
    return carry;
}

// r[0..na+nb) = a[0..na) * b[0..nb), schoolbook; r must be zero on entry and overlap neither.
// Fewer rows (the shorter operand as a) mean fewer carry reductions.
void multiply(Limb* r, const Limb* a, std::size_t na, const Limb* b, std::size_t nb);

// v[0..n) /= k in place for k in 1..10^9; returns the remainder.
Limb divideSmall(Limb* v, std::size_t n, Limb k);
// v[0..n) mod k for k in 1..10^9.
Limb remainderSmall(const Limb* v, std::size_t n, Limb k);

// Knuth's Algorithm D for a divisor v of n >= 2 limbs with a non-zero top limb. u holds the
// dividend followed by one zero limb (m + n + 1 limbs, m >= 0) and is replaced by the
// remainder in u[0..n) (the higher limbs end as zeros). q, if given, receives m + 1 digits.
void divide(Limb* u, std::size_t m, const Limb* v, std::size_t n, Limb* q);

// r[0..n + k/9 + 1) = a[0..n) * 10^k; r must not overlap a.
void multiplyPow10(Limb* r, const Limb* a, std::size_t n, std::size_t k);
// v[0..n) = floor(v / 10^k) in place; returns the length that holds it (0 when nothing is left),
// not trimmed.
std::size_t dividePow10(Limb* v, std::size_t n, std::size_t k);

}  // namespace veltrano::limbs
