// Base-10^9 integer arithmetic: schoolbook multiplication, Knuth's Algorithm D,
// Euclid's gcd. Written once for both integer classes and instantiated twice.
#include "bigmath/big_int.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace veltrano {

namespace {

using Limb = std::uint64_t;
constexpr Limb B = 1000000000ULL;
__extension__ typedef unsigned __int128 Wide;  // only for multiplying by reciprocals

std::uint64_t g_addBackCount = 0;

constexpr Limb kPow10[9] = {1ULL,      10ULL,      100ULL,      1000ULL,     10000ULL,
                            100000ULL, 1000000ULL, 10000000ULL, 100000000ULL};

// Magnitudes of two trimmed limb vectors: -1, 0 or +1.
int compareLimbs(const std::vector<Limb>& a, const std::vector<Limb>& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void trimHighZeros(std::vector<Limb>& v) {
    std::size_t n = v.size();
    while (n > 1 && v[n - 1] == 0) --n;
    v.resize(n);
}

// floor(p / 10^9) for p below 2^60: one multiply-high by ceil(2^93 / 10^9), exact in that range.
inline Limb divBase(Limb p) {
    constexpr Limb kMagic = static_cast<Limb>(((static_cast<Wide>(1) << 93) + B - 1) / B);
    return static_cast<Limb>((static_cast<Wide>(p) * kMagic) >> 93);
}

// Limb products are below 2^60, so a 64-bit cell can take this many of them on top of a
// partly reduced value (below 2^35) before it could overflow.
constexpr std::size_t kRowsPerReduction = 18;

// Schoolbook multiplication with deferred carries: the inner loop is a plain multiply-add
// with no division per product; after every kRowsPerReduction rows each
// cell keeps its value mod 10^9 plus the carry of the cell below, which brings it back
// under 2^35; the exact carry chain runs once at the end.
// r[0..na+nb) must be zero on entry.
void mulLimbs(const Limb* __restrict a, std::size_t na, const Limb* __restrict b, std::size_t nb,
              Limb* __restrict r) {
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

// In-place short division by k (1..10^9); returns the remainder.
Limb divSmallInPlace(Limb* v, std::size_t n, Limb k) {
    const ShortDivisor sd(k);
    Limb rem = 0;
    for (std::size_t i = n; i-- > 0;) v[i] = sd.divide(rem * B + v[i], rem);
    return rem;
}

Limb remSmall(const Limb* v, std::size_t n, Limb k) {
    const ShortDivisor sd(k);
    Limb rem = 0;
    for (std::size_t i = n; i-- > 0;) sd.divide(rem * B + v[i], rem);
    return rem;
}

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

// Knuth, TAOCP vol. 2, 4.3.1, Algorithm D, in base 10^9, for a divisor v of n >= 2 limbs.
// u holds the dividend followed by one zero limb (m + n + 1 limbs, m >= 0) and is replaced by
// the remainder in u[0..n) (the higher limbs end as zeros). q, if given, receives m + 1 digits.
//
// Deviation from the book: D1 does not multiply u and v by d. Step D3 only reads the three
// leading limbs of d*u and the two of d*v, and those are computed exactly on the fly
// (leadingScaled). The trial digits, the add-back decisions and the quotient are exactly the
// book's, and since u itself is never scaled its remainder needs no division by d at the end.
// This saves three passes over the operands, which matters for gcd's many short divisions.
void knuthDivide(Limb* u, std::size_t m, const Limb* v, std::size_t n, Limb* q) {
    // D1. normalization factor, and the two leading limbs of the normalized divisor.
    const Limb d = B / (v[n - 1] + 1);
    Limb vTop[2];
    leadingScaled(v, n - 2, 2, d, vTop);
    const Limb v1 = vTop[1];
    const Limb v0 = vTop[0];

    // D2. loop over the quotient digits from the top.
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
            const std::int64_t top = multiplySubtract(uj, v, n, qhat);
            if (top < 0) {
                // D6. add back: the trial digit was one too large. The carry out of the top
                // cancels the borrow, leaving uj[n] = 0.
                ++g_addBackCount;
                --qhat;
                Limb carry = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const Limb s = uj[i] + v[i] + carry;
                    carry = s >= B ? 1 : 0;
                    uj[i] = s - carry * B;
                }
                uj[n] = 0;
            } else {
                uj[n] = static_cast<Limb>(top);
            }
        }
        // D5. store the digit.
        if (q != nullptr) q[j] = qhat;
    }
}

}  // namespace

std::uint64_t divModAddBackCount() { return g_addBackCount; }

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::fromString(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (!isNumberSpace(c)) s.push_back(c);
    }
    BasicBigInt result;
    if (s.empty()) return result;
    std::size_t pos = 0;
    if (s[0] == '-') {
        result.sign = -1;
        pos = 1;
    } else if (s[0] == '+') {
        pos = 1;
    }
    if (pos == s.size()) throw std::invalid_argument(Names::noDigits);
    for (std::size_t i = pos; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') throw std::invalid_argument(Names::badChar);
    }
    const char* digits = s.data() + pos;
    std::size_t c = s.size() - pos;
    result.limbs.clear();
    result.limbs.reserve(c / 9 + 1);
    while (c > 0) {
        const std::size_t start = c > 9 ? c - 9 : 0;
        Limb limb = 0;
        for (std::size_t i = start; i < c; ++i) limb = limb * 10 + static_cast<Limb>(digits[i] - '0');
        result.limbs.push_back(limb);
        c = start;
    }
    result.normalize();
    return result;
}

template <class Names>
std::string BasicBigInt<Names>::toString() const {
    if (isZero()) return "0";
    std::string s;
    s.reserve(limbs.size() * 9 + 1);
    if (sign < 0) s.push_back('-');
    s += std::to_string(limbs.back());
    char group[9];
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        Limb v = limbs[i];
        for (int k = 8; k >= 0; --k) {
            group[k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        s.append(group, 9);
    }
    return s;
}

template <class Names>
int BasicBigInt<Names>::compareMagnitude(const BasicBigInt& other) const {
    return compareLimbs(limbs, other.limbs);
}

template <class Names>
int BasicBigInt<Names>::compare(const BasicBigInt& other) const {
    if (sign != other.sign) return sign < other.sign ? -1 : 1;
    const int m = compareMagnitude(other);
    return sign > 0 ? m : -m;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::addMagnitudes(const BasicBigInt& a, const BasicBigInt& b) {
    const std::vector<Limb>& longer = a.limbs.size() >= b.limbs.size() ? a.limbs : b.limbs;
    const std::vector<Limb>& shorter = a.limbs.size() >= b.limbs.size() ? b.limbs : a.limbs;
    BasicBigInt r;
    r.limbs.resize(longer.size() + 1);
    Limb carry = 0;
    std::size_t i = 0;
    for (; i < shorter.size(); ++i) {
        const Limb s = longer[i] + shorter[i] + carry;
        carry = s >= B ? 1 : 0;
        r.limbs[i] = s - carry * B;
    }
    for (; i < longer.size(); ++i) {
        const Limb s = longer[i] + carry;
        carry = s >= B ? 1 : 0;
        r.limbs[i] = s - carry * B;
    }
    r.limbs[i] = carry;
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::subtractMagnitudes(const BasicBigInt& a, const BasicBigInt& b) {
    BasicBigInt r;
    r.limbs.resize(a.limbs.size());
    Limb borrow = 0;
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        const Limb bi = (i < b.limbs.size() ? b.limbs[i] : 0) + borrow;
        const std::int64_t diff = static_cast<std::int64_t>(a.limbs[i]) - static_cast<std::int64_t>(bi);
        const std::int64_t mask = diff >> 63;
        r.limbs[i] = static_cast<Limb>(diff + (static_cast<std::int64_t>(B) & mask));
        borrow = static_cast<Limb>(-mask);
    }
    r.normalize();
    return r;
}

namespace {

// a + b when bSign is b's sign, a - b when it is the opposite; b itself is never copied.
template <class Int>
Int signedSum(const Int& a, const Int& b, std::int32_t bSign) {
    if (a.sign == bSign) {
        Int r = Int::addMagnitudes(a, b);
        r.sign = r.isZero() ? 1 : a.sign;
        return r;
    }
    const int cmp = a.compareMagnitude(b);
    if (cmp == 0) return Int();
    Int r = cmp > 0 ? Int::subtractMagnitudes(a, b) : Int::subtractMagnitudes(b, a);
    r.sign = cmp > 0 ? a.sign : bSign;
    return r;
}

}  // namespace

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::add(const BasicBigInt& other) const {
    return signedSum(*this, other, other.sign);
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::subtract(const BasicBigInt& other) const {
    return signedSum(*this, other, -other.sign);
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::multiply(const BasicBigInt& other) const {
    if (isZero() || other.isZero()) return BasicBigInt();
    BasicBigInt r;
    r.limbs.assign(limbs.size() + other.limbs.size(), 0);
    // The shorter operand drives the rows, so there are fewer carry reductions.
    if (limbs.size() <= other.limbs.size()) {
        mulLimbs(limbs.data(), limbs.size(), other.limbs.data(), other.limbs.size(), r.limbs.data());
    } else {
        mulLimbs(other.limbs.data(), other.limbs.size(), limbs.data(), limbs.size(), r.limbs.data());
    }
    r.sign = sign * other.sign;
    r.normalize();
    return r;
}

template <class Names>
void BasicBigInt<Names>::divMod(const BasicBigInt& divisor, BasicBigInt& quotientOut,
                                BasicBigInt& remainderOut) const {
    if (divisor.isZero()) throw std::runtime_error(kDivisionByZeroMessage);
    if (compareMagnitude(divisor) < 0) {
        BasicBigInt rem = *this;
        quotientOut = BasicBigInt();
        remainderOut = std::move(rem);
        return;
    }
    BasicBigInt q;
    BasicBigInt r;
    const std::size_t n = divisor.limbs.size();
    if (n == 1) {
        q.limbs = limbs;
        r.limbs[0] = divSmallInPlace(q.limbs.data(), q.limbs.size(), divisor.limbs[0]);
    } else {
        const std::size_t m = limbs.size() - n;
        r.limbs.reserve(limbs.size() + 1);
        r.limbs.assign(limbs.begin(), limbs.end());
        r.limbs.push_back(0);
        q.limbs.assign(m + 1, 0);
        knuthDivide(r.limbs.data(), m, divisor.limbs.data(), n, q.limbs.data());
        r.limbs.resize(n);
    }
    q.sign = sign * divisor.sign;
    r.sign = sign;
    q.normalize();
    r.normalize();
    quotientOut = std::move(q);
    remainderOut = std::move(r);
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::quotient(const BasicBigInt& divisor) const {
    BasicBigInt q;
    BasicBigInt r;
    divMod(divisor, q, r);
    return q;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::remainder(const BasicBigInt& divisor) const {
    BasicBigInt q;
    BasicBigInt r;
    divMod(divisor, q, r);
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::multiplySmall(std::uint64_t k) const {
    // A factor of 10^9 or more would leave an invalid top limb.
    if (k >= B) throw std::runtime_error("Fattore fuori intervallo in multiplySmall.");
    if (isZero() || k == 0) return BasicBigInt();
    BasicBigInt r;
    r.sign = sign;
    r.limbs.resize(limbs.size());
    Limb carry = 0;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        const Limb t = limbs[i] * k + carry;
        carry = t / B;
        r.limbs[i] = t - carry * B;
    }
    if (carry != 0) r.limbs.push_back(carry);
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::divideSmall(std::uint64_t k) const {
    if (k == 0) throw std::runtime_error(kDivisionByZeroMessage);
    if (k > B) throw std::runtime_error("Divisore fuori intervallo in divideSmall.");
    BasicBigInt r = *this;
    divSmallInPlace(r.limbs.data(), r.limbs.size(), k);
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::multiplyPow10(std::int32_t k) const {
    if (k <= 0 || isZero()) return *this;
    const std::size_t whole = static_cast<std::size_t>(k / 9);
    const Limb p = kPow10[k % 9];
    BasicBigInt r;
    r.sign = sign;
    r.limbs.assign(whole + limbs.size() + 1, 0);
    Limb carry = 0;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        const Limb t = limbs[i] * p + carry;
        carry = t / B;
        r.limbs[whole + i] = t - carry * B;
    }
    r.limbs[whole + limbs.size()] = carry;
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::gcd(const BasicBigInt& a, const BasicBigInt& b) {
    // Euclid's algorithm on the magnitudes: (x, y) <- (y, x mod y) until y is zero. Each
    // remainder is computed in place in x's buffer, then the two buffers swap roles, so the
    // loop allocates nothing after the first step.
    std::vector<Limb> x;
    std::vector<Limb> y;
    const std::size_t cap = std::max(a.limbs.size(), b.limbs.size()) + 1;
    x.reserve(cap);
    y.reserve(cap);
    x.assign(a.limbs.begin(), a.limbs.end());
    y.assign(b.limbs.begin(), b.limbs.end());
    while (!(y.size() == 1 && y[0] == 0)) {
        if (compareLimbs(x, y) < 0) {
            // The quotient is 0 and the remainder is x itself.
        } else if (y.size() == 1) {
            const Limb rem = remSmall(x.data(), x.size(), y[0]);
            x.assign(1, rem);
        } else {
            const std::size_t n = y.size();
            const std::size_t m = x.size() - n;
            x.push_back(0);
            knuthDivide(x.data(), m, y.data(), n, nullptr);
            x.resize(n);
            trimHighZeros(x);
        }
        x.swap(y);
    }
    BasicBigInt g;
    if (x.size() == 1 && x[0] == 0) {
        g.limbs[0] = 1;
    } else {
        g.limbs = std::move(x);
    }
    return g;
}

template <class Names>
void BasicBigInt<Names>::normalize() {
    if (limbs.empty()) limbs.push_back(0);
    trimHighZeros(limbs);
    if (isZero()) sign = 1;
}

template class BasicBigInt<BigIntNames>;
template class BasicBigInt<BigIntOmNames>;

}  // namespace veltrano
