// Bounded, metered fraction arithmetic of the formula engine and its Lehmer gcd.
#include "formula/engine_arithmetic.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltrano {

namespace {

using Limb = std::uint64_t;
constexpr Limb kB = BigIntOm::kBase;
__extension__ typedef unsigned __int128 UWide;

thread_local WorkAllowanceScope* t_scope = nullptr;

// Work units are limb products of schoolbook multiplication, about a nanosecond each; the
// other loops are weighted by what they cost here relative to it.
constexpr std::uint64_t kDivisionWeight = 6;
constexpr std::uint64_t kGcdStepWeight = 16;
constexpr std::uint64_t kGcdStepOverhead = 200;
// Allocation and the linear passes around each product or quotient.
constexpr std::uint64_t kCallOverhead = 200;

constexpr Limb kPow10Small[10] = {1ULL,      10ULL,      100ULL,      1000ULL,      10000ULL,
                                  100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL};

void trim(std::vector<Limb>& v) {
    while (v.size() > 1 && v.back() == 0) v.pop_back();
}

int compareLimbs(const std::vector<Limb>& a, const std::vector<Limb>& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Limb limbAt(const std::vector<Limb>& v, std::size_t i) { return i < v.size() ? v[i] : 0; }

// out = s * x + t * y for cofactors of one Lehmer step (|s|, |t| < 10^9, so every limb
// product fits 64 bits); the result is known to be non-negative.
void combine(const std::vector<Limb>& x, const std::vector<Limb>& y, std::int64_t s, std::int64_t t,
             std::vector<Limb>& out) {
    constexpr std::int64_t base = static_cast<std::int64_t>(kB);
    const std::size_t n = x.size();
    out.assign(n, 0);
    std::int64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t v = s * static_cast<std::int64_t>(x[i]) + t * static_cast<std::int64_t>(limbAt(y, i)) + carry;
        std::int64_t q = v / base;
        std::int64_t r = v - q * base;
        if (r < 0) {
            r += base;
            q -= 1;
        }
        out[i] = static_cast<Limb>(r);
        carry = q;
    }
    trim(out);
}

// x mod y for a y below 10^18.
std::uint64_t modWord(const std::vector<Limb>& x, std::uint64_t y) {
    UWide rem = 0;
    for (std::size_t i = x.size(); i-- > 0;) rem = (rem * kB + x[i]) % y;
    return static_cast<std::uint64_t>(rem);
}

BigIntOm fromLimbs(std::vector<Limb> limbs) {
    BigIntOm r;
    r.limbs = std::move(limbs);
    r.normalize();
    return r;
}

}  // namespace

WorkAllowanceScope::WorkAllowanceScope(std::uint64_t allowance) : allowance_(allowance), previous_(t_scope) {
    t_scope = this;
}

WorkAllowanceScope::~WorkAllowanceScope() { t_scope = previous_; }

void chargeWork(std::uint64_t units) {
    WorkAllowanceScope* scope = t_scope;
    if (scope == nullptr) return;
    scope->used_ += units;
    if (scope->used_ > scope->allowance_) throw std::runtime_error(kTooMuchWorkMessage);
}

std::size_t digitCount(const BigIntOm& x) {
    std::size_t top = 1;
    for (Limb v = x.limbs.back(); v >= 10; v /= 10) ++top;
    return 9 * (x.limbs.size() - 1) + top;
}

void checkDigits(const BigIntOm& x) {
    if (digitCount(x) > kMaxIntermediateDigits) throw std::runtime_error(kTooManyDigitsMessage);
}

BigIntOm boundedMultiply(const BigIntOm& a, const BigIntOm& b) {
    if (a.isZero() || b.isZero()) return BigIntOm();
    // The product has digitCount(a) + digitCount(b) digits, or one fewer.
    if (digitCount(a) + digitCount(b) - 1 > kMaxIntermediateDigits) throw std::runtime_error(kTooManyDigitsMessage);
    BigIntOm p = meteredMultiply(a, b);
    checkDigits(p);
    return p;
}

BigIntOm meteredMultiply(const BigIntOm& a, const BigIntOm& b) {
    chargeWork(static_cast<std::uint64_t>(a.limbs.size()) * b.limbs.size() + kCallOverhead);
    return a.multiply(b);
}

BigIntOm meteredQuotient(const BigIntOm& a, const BigIntOm& b) {
    chargeWork(kCallOverhead);
    if (a.limbs.size() >= b.limbs.size()) {
        chargeWork(kDivisionWeight * (a.limbs.size() - b.limbs.size() + 1) * b.limbs.size());
    }
    return a.quotient(b);
}

BigIntOm cutPow10(const BigIntOm& a, std::int32_t k) {
    if (k <= 0) return a;
    const std::size_t whole = static_cast<std::size_t>(k / 9);
    if (a.limbs.size() <= whole) return BigIntOm();
    BigIntOm r;
    r.sign = a.sign;
    r.limbs.assign(a.limbs.begin() + static_cast<std::ptrdiff_t>(whole), a.limbs.end());
    r.normalize();
    const int part = k % 9;
    return part == 0 ? r : r.divideSmall(kPow10Small[part]);
}

BigIntOm mulCut(const BigIntOm& a, const BigIntOm& b, std::int32_t k) {
    return cutPow10(meteredMultiply(a, b), k);
}

BigIntOm lehmerGcd(const BigIntOm& a, const BigIntOm& b) {
    // Knuth, TAOCP vol. 2, 4.5.2, Algorithm L, with the leading two limbs (below 10^18) as the
    // single-precision digits and the final words finished by plain Euclid.
    std::vector<Limb> x = a.limbs;
    std::vector<Limb> y = b.limbs;
    if (compareLimbs(x, y) < 0) std::swap(x, y);
    std::vector<Limb> t;
    while (!(y.size() == 1 && y[0] == 0)) {
        const std::size_t n = x.size();
        if (y.size() <= 2) {
            std::uint64_t v = y[0] + (y.size() == 2 ? y[1] * kB : 0);
            std::uint64_t u = modWord(x, v);
            while (u != 0) {
                const std::uint64_t r = v % u;
                v = u;
                u = r;
            }
            return fromLimbs({v % kB, v / kB});
        }
        chargeWork(kGcdStepWeight * n + kGcdStepOverhead);
        // L1. leading digits of x and y at the same position.
        std::int64_t xh = static_cast<std::int64_t>(x[n - 1] * kB + x[n - 2]);
        std::int64_t yh = static_cast<std::int64_t>(limbAt(y, n - 1) * kB + limbAt(y, n - 2));
        std::int64_t A = 1, B = 0, C = 0, D = 1;
        // L2-L3. simulate Euclid on the leading digits while both quotient bounds agree.
        // Cofactors stay below 10^9 so that applying them needs no wider words.
        constexpr std::int64_t kCofactorLimit = 1000000000;
        while (yh + C != 0 && yh + D != 0) {
            const std::int64_t q = (xh + A) / (yh + C);
            if (q != (xh + B) / (yh + D) || q >= kCofactorLimit) break;
            const std::int64_t nextC = A - q * C;
            const std::int64_t nextD = B - q * D;
            if (nextC <= -kCofactorLimit || nextC >= kCofactorLimit || nextD <= -kCofactorLimit ||
                nextD >= kCofactorLimit) {
                break;
            }
            A = C;
            C = nextC;
            B = D;
            D = nextD;
            const std::int64_t s = xh - q * yh;
            xh = yh;
            yh = s;
        }
        if (B == 0) {
            // L4 with B = 0: one multiple-precision division step.
            chargeWork(kDivisionWeight * (n - y.size() + 1) * y.size());
            BigIntOm q;
            BigIntOm r;
            fromLimbs(x).divMod(fromLimbs(y), q, r);
            x = std::move(y);
            y = std::move(r.limbs);
        } else {
            // L4. apply the cofactors to the full numbers.
            combine(x, y, A, B, t);
            std::vector<Limb> ny;
            combine(x, y, C, D, ny);
            x = std::move(t);
            y = std::move(ny);
        }
    }
    if (x.size() == 1 && x[0] == 0) return BigIntOm(1);
    return fromLimbs(std::move(x));
}

void reduceFraction(BigFractionOm& x) {
    if (x.den.isZero()) {
        x.den = BigIntOm(1);
        x.zeroDivTrigger = true;
        return;
    }
    if (x.num.isZero()) {
        x.den = BigIntOm(1);
        return;
    }
    if (x.den.sign < 0) {
        x.num.sign = -x.num.sign;
        x.den.sign = 1;
    }
    const BigIntOm g = lehmerGcd(x.num, x.den);
    if (g.limbs.size() == 1 && g.limbs[0] == 1) return;
    x.num = meteredQuotient(x.num, g);
    x.den = meteredQuotient(x.den, g);
}

BigFractionOm makeFraction(BigIntOm num, BigIntOm den, bool trigger, bool reduceNow) {
    BigFractionOm r;
    r.num = std::move(num);
    r.den = std::move(den);
    r.zeroDivTrigger = trigger;
    if (r.den.isZero()) {
        r.den = BigIntOm(1);
        r.zeroDivTrigger = true;
    }
    if (r.num.isZero()) {
        r.den = BigIntOm(1);
        return r;
    }
    if (r.den.sign < 0) {
        r.num.sign = -r.num.sign;
        r.den.sign = 1;
    }
    if (reduceNow || r.den.limbs.size() > 140) reduceFraction(r);
    return r;
}

namespace {

BigFractionOm boundedAddOrSubtract(const BigFractionOm& a, const BigFractionOm& b, bool subtract) {
    const bool trigger = a.zeroDivTrigger || b.zeroDivTrigger;
    auto join = [subtract](const BigIntOm& x, const BigIntOm& y) {
        BigIntOm s = subtract ? x.subtract(y) : x.add(y);
        checkDigits(s);
        return s;
    };
    if (a.den.compareMagnitude(b.den) == 0 && a.den.sign == b.den.sign) {
        return makeFraction(join(a.num, b.num), a.den, trigger, false);
    }
    return makeFraction(join(boundedMultiply(a.num, b.den), boundedMultiply(b.num, a.den)),
                        boundedMultiply(a.den, b.den), trigger, false);
}

}  // namespace

BigFractionOm boundedAdd(const BigFractionOm& a, const BigFractionOm& b) { return boundedAddOrSubtract(a, b, false); }

BigFractionOm boundedSubtract(const BigFractionOm& a, const BigFractionOm& b) {
    return boundedAddOrSubtract(a, b, true);
}

BigFractionOm boundedMultiply(const BigFractionOm& a, const BigFractionOm& b) {
    return makeFraction(boundedMultiply(a.num, b.num), boundedMultiply(a.den, b.den),
                        a.zeroDivTrigger || b.zeroDivTrigger, false);
}

}  // namespace veltrano
