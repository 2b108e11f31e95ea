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

std::uint64_t g_addBackCount = 0;

constexpr Limb kPow10[9] = {1ULL,      10ULL,      100ULL,      1000ULL,     10000ULL,
                            100000ULL, 1000000ULL, 10000000ULL, 100000000ULL};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void trimHighZeros(std::vector<Limb>& v) {
    while (v.size() > 1 && v.back() == 0) v.pop_back();
}

// r[0..na+nb) must be zero on entry.
void mulLimbs(const Limb* a, std::size_t na, const Limb* b, std::size_t nb, Limb* r) {
    for (std::size_t i = 0; i < na; ++i) {
        const Limb ai = a[i];
        if (ai == 0) continue;
        Limb carry = 0;
        Limb* ri = r + i;
        for (std::size_t j = 0; j < nb; ++j) {
            const Limb t = ai * b[j] + ri[j] + carry;  // < 10^18 + 2*10^9
            carry = t / B;
            ri[j] = t - carry * B;
        }
        ri[nb] = carry;  // not yet written by any earlier row
    }
}

// In-place short division by k (1..10^9); returns the remainder.
Limb divSmallInPlace(std::vector<Limb>& v, Limb k) {
    Limb rem = 0;
    for (std::size_t i = v.size(); i-- > 0;) {
        const Limb cur = rem * B + v[i];
        v[i] = cur / k;
        rem = cur - v[i] * k;
    }
    return rem;
}

// Multiplies v by k (below 10^9) into out, which gets v.size() or v.size()+1 limbs.
void mulSmallInto(const std::vector<Limb>& v, Limb k, std::vector<Limb>& out) {
    out.resize(v.size());
    Limb carry = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Limb t = v[i] * k + carry;
        carry = t / B;
        out[i] = t - carry * B;
    }
    if (carry != 0) out.push_back(carry);
}

// Knuth, TAOCP vol. 2, 4.3.1, Algorithm D, in base 10^9 for a divisor of at least two limbs.
// u has at least as many limbs as v. q and r receive the magnitudes of quotient and remainder.
void knuthDivide(const std::vector<Limb>& u, const std::vector<Limb>& v, std::vector<Limb>& q,
                 std::vector<Limb>& r) {
    const std::size_t n = v.size();
    // D1. normalize so that the top limb of the divisor is at least B/2.
    const Limb d = B / (v[n - 1] + 1);
    std::vector<Limb> un;
    std::vector<Limb> vn;
    un.reserve(u.size() + 2);
    if (d > 1) {
        mulSmallInto(u, d, un);
        mulSmallInto(v, d, vn);  // keeps n limbs
    } else {
        un = u;
        vn = v;
    }
    const std::size_t m = un.size() - n;
    un.push_back(0);
    q.assign(m + 1, 0);
    const Limb v1 = vn[n - 1];
    const Limb v2 = vn[n - 2];

    // D2. loop over the quotient digits from the top.
    for (std::size_t j = m + 1; j-- > 0;) {
        // D3. estimate the trial digit from the top two limbs, refined with the third.
        const Limb t = un[j + n] * B + un[j + n - 1];
        Limb qhat = t / v1;
        Limb rhat = t - qhat * v1;
        while (qhat >= B || qhat * v2 > rhat * B + un[j + n - 2]) {
            --qhat;
            rhat += v1;
            if (rhat >= B) break;
        }
        // D4. multiply and subtract, carrying the whole borrow (branch-free per limb).
        Limb borrow = 0;
        Limb* uj = un.data() + j;
        for (std::size_t i = 0; i < n; ++i) {
            const Limb p = qhat * vn[i] + borrow;
            const Limb hi = p / B;
            const Limb lo = p - hi * B;
            const std::int64_t diff = static_cast<std::int64_t>(uj[i]) - static_cast<std::int64_t>(lo);
            const std::int64_t mask = diff >> 63;  // -1 when negative
            uj[i] = static_cast<Limb>(diff + (static_cast<std::int64_t>(B) & mask));
            borrow = hi - static_cast<Limb>(mask);
        }
        const std::int64_t top = static_cast<std::int64_t>(uj[n]) - static_cast<std::int64_t>(borrow);
        if (top < 0) {
            // D6. add back: the trial digit was one too large.
            ++g_addBackCount;
            --qhat;
            Limb carry = 0;
            for (std::size_t i = 0; i < n; ++i) {
                Limb s = uj[i] + vn[i] + carry;
                carry = s >= B ? 1 : 0;
                uj[i] = s - carry * B;
            }
            uj[n] = 0;  // the carry out cancels the borrow
        } else {
            uj[n] = static_cast<Limb>(top);
        }
        // D5. store the digit.
        q[j] = qhat;
    }
    // D8. unnormalize the remainder; the division by d is exact.
    r.assign(un.begin(), un.begin() + static_cast<std::ptrdiff_t>(n));
    trimHighZeros(r);
    if (d > 1) divSmallInPlace(r, d);
    trimHighZeros(r);
    trimHighZeros(q);
}

}  // namespace

std::uint64_t divModAddBackCount() { return g_addBackCount; }

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::fromString(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (!isSpace(c)) s.push_back(c);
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
    if (limbs.size() != other.limbs.size()) return limbs.size() < other.limbs.size() ? -1 : 1;
    for (std::size_t i = limbs.size(); i-- > 0;) {
        if (limbs[i] != other.limbs[i]) return limbs[i] < other.limbs[i] ? -1 : 1;
    }
    return 0;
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

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::add(const BasicBigInt& other) const {
    if (sign == other.sign) {
        BasicBigInt r = addMagnitudes(*this, other);
        r.sign = r.isZero() ? 1 : sign;
        return r;
    }
    const int cmp = compareMagnitude(other);
    if (cmp == 0) return BasicBigInt();
    BasicBigInt r = cmp > 0 ? subtractMagnitudes(*this, other) : subtractMagnitudes(other, *this);
    r.sign = cmp > 0 ? sign : other.sign;
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::subtract(const BasicBigInt& other) const {
    return add(other.negated());
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::multiply(const BasicBigInt& other) const {
    if (isZero() || other.isZero()) return BasicBigInt();
    BasicBigInt r;
    r.limbs.assign(limbs.size() + other.limbs.size(), 0);
    mulLimbs(limbs.data(), limbs.size(), other.limbs.data(), other.limbs.size(), r.limbs.data());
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
    if (divisor.limbs.size() == 1) {
        q.limbs = limbs;
        r.limbs[0] = divSmallInPlace(q.limbs, divisor.limbs[0]);
        trimHighZeros(q.limbs);
    } else {
        knuthDivide(limbs, divisor.limbs, q.limbs, r.limbs);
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
    if (k >= B) throw std::runtime_error("Fattore fuori intervallo in multiplySmall.");
    if (isZero() || k == 0) return BasicBigInt();
    BasicBigInt r;
    mulSmallInto(limbs, k, r.limbs);
    r.sign = sign;
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::divideSmall(std::uint64_t k) const {
    if (k == 0) throw std::runtime_error(kDivisionByZeroMessage);
    if (k > B) throw std::runtime_error("Divisore fuori intervallo in divideSmall.");
    BasicBigInt r = *this;
    divSmallInPlace(r.limbs, k);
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
    // Euclid's algorithm on the magnitudes.
    BasicBigInt x = a.abs();
    BasicBigInt y = b.abs();
    BasicBigInt q;
    BasicBigInt r;
    while (!y.isZero()) {
        x.divMod(y, q, r);
        x = std::move(y);
        y = std::move(r);
        r = BasicBigInt();
    }
    if (x.isZero()) return BasicBigInt(1);
    x.sign = 1;
    return x;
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
