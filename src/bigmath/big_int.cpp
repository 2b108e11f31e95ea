// SPDX-License-Identifier: GPL-3.0-or-later
// Signed base-10^9 integers over the limb layer: signs, sizes and Euclid's gcd here, the limb
// loops in limbs.cpp. Written once for both integer classes and instantiated twice.
#include "bigmath/big_int.h"
#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace veltrano {

namespace {

using limbs::Limb;
constexpr Limb B = limbs::kBase;

void trimHighZeros(std::vector<Limb>& v) { v.resize(limbs::trimmedSize(v.data(), v.size())); }

thread_local LimbWorkMeter* t_meter = nullptr;
thread_local const std::atomic<bool>* t_cancel = nullptr;
thread_local const WorkDeadlineScope* t_deadline = nullptr;
// Charged units since the deadline's clock was last read; each charge weighs at least
// kChargeFloor, so small operations read it every few hundred calls.
thread_local std::uint64_t t_sinceClock = 0;
constexpr std::uint64_t kChargeFloor = 4096;
constexpr std::uint64_t kUnitsPerClockRead = 1ULL << 20;

}  // namespace

LimbWorkMeter::LimbWorkMeter(std::uint64_t allowance, const char* exceededMessage)
    : allowance_(allowance), exceededMessage_(exceededMessage), previous_(t_meter) {
    t_meter = this;
}

LimbWorkMeter::~LimbWorkMeter() { t_meter = previous_; }

WorkCancelScope::WorkCancelScope(const std::atomic<bool>& flag) : previous_(t_cancel) { t_cancel = &flag; }

WorkCancelScope::~WorkCancelScope() { t_cancel = previous_; }

bool workCancelled() { return t_cancel != nullptr && t_cancel->load(std::memory_order_relaxed); }

WorkDeadlineScope::WorkDeadlineScope(std::chrono::steady_clock::time_point deadline)
    : deadline_(deadline), previous_(t_deadline) {
    t_deadline = this;
    t_sinceClock = kUnitsPerClockRead;  // the first charge looks at the clock
}

WorkDeadlineScope::~WorkDeadlineScope() {
    t_deadline = previous_;
    t_sinceClock = kUnitsPerClockRead;  // nor does the one that applies again wait a batch
}

void LimbWorkMeter::charge(std::uint64_t units) {
    if (workCancelled()) throw WorkCancelled();
    if (t_deadline != nullptr) {
        t_sinceClock += units < kChargeFloor ? kChargeFloor : units;
        if (t_sinceClock >= kUnitsPerClockRead) {
            t_sinceClock = 0;
            if (t_deadline->expired()) throw WorkOverBudget();
        }
    }
    LimbWorkMeter* meter = t_meter;
    if (meter == nullptr) return;
    meter->used_ += units;
    if (meter->used_ > meter->allowance_) throw std::runtime_error(meter->exceededMessage_);
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::fromString(std::string_view text) {
    // Files and the radar hand over bare digits; only text with spaces in it is copied.
    std::string spaceless;
    if (std::any_of(text.begin(), text.end(), isNumberSpace)) {
        spaceless.reserve(text.size());
        for (char c : text) {
            if (!isNumberSpace(c)) spaceless.push_back(c);
        }
        text = spaceless;
    }
    BasicBigInt result;
    if (text.empty()) return result;
    std::size_t pos = 0;
    if (text[0] == '-') {
        result.sign = -1;
        pos = 1;
    } else if (text[0] == '+') {
        pos = 1;
    }
    if (pos == text.size()) throw std::invalid_argument(Names::noDigits);
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') throw std::invalid_argument(Names::badChar);
    }
    const char* digits = text.data() + pos;
    std::size_t c = text.size() - pos;
    result.limbs.resize((c + 8) / 9);
    for (Limb& limb : result.limbs) {
        const std::size_t start = c > 9 ? c - 9 : 0;
        Limb v = 0;
        for (std::size_t i = start; i < c; ++i) v = v * 10 + static_cast<Limb>(digits[i] - '0');
        limb = v;
        c = start;
    }
    result.normalize();
    return result;
}

template <class Names>
std::string BasicBigInt<Names>::toString() const {
    if (isZero()) return "0";
    // One allocation: the top limb without leading zeros, then nine digits per lower limb,
    // each limb as two independent halves of five and four digits.
    char top[16];
    const std::size_t topLength = static_cast<std::size_t>(std::to_chars(top, top + sizeof top, limbs.back()).ptr - top);
    const std::size_t signLength = sign < 0 ? 1 : 0;
    std::string s(signLength + topLength + 9 * (limbs.size() - 1), '-');
    char* out = s.data() + signLength;
    std::memcpy(out, top, topLength);
    out += topLength;
    for (std::size_t i = limbs.size() - 1; i-- > 0; out += 9) {
        Limb high = limbs[i] / 10000;
        Limb low = limbs[i] - high * 10000;
        for (int k = 8; k >= 5; --k) {
            out[k] = static_cast<char>('0' + low % 10);
            low /= 10;
        }
        for (int k = 4; k >= 0; --k) {
            out[k] = static_cast<char>('0' + high % 10);
            high /= 10;
        }
    }
    return s;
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
    charge(longer.size());
    BasicBigInt r;
    r.limbs.resize(longer.size() + 1);
    r.limbs.back() = limbs::add(r.limbs.data(), longer.data(), longer.size(), shorter.data(), shorter.size());
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::subtractMagnitudes(const BasicBigInt& a, const BasicBigInt& b) {
    charge(a.limbs.size());
    BasicBigInt r;
    r.limbs.resize(a.limbs.size());
    limbs::subtract(r.limbs.data(), a.limbs.data(), a.limbs.size(), b.limbs.data(), b.limbs.size());
    r.normalize();
    return r;
}

template <class Names>
void BasicBigInt<Names>::subtractMagnitudeAssign(const BasicBigInt& x, std::int32_t xSign) {
    const int cmp = compareMagnitude(x);
    if (cmp == 0) {
        setZero();
        return;
    }
    if (cmp > 0) {
        limbs::subtract(limbs.data(), limbs.data(), limbs.size(), x.limbs.data(), x.limbs.size());
    } else {
        // |x| - |this|, written over this one's limbs.
        limbs.resize(x.limbs.size(), 0);
        limbs::subtract(limbs.data(), x.limbs.data(), x.limbs.size(), limbs.data(), limbs.size());
        sign = xSign;
    }
    trimHighZeros(limbs);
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
    charge(static_cast<std::uint64_t>(limbs.size()) * other.limbs.size());
    BasicBigInt r;
    r.limbs.assign(limbs.size() + other.limbs.size(), 0);
    if (limbs.size() <= other.limbs.size()) {
        limbs::multiply(r.limbs.data(), limbs.data(), limbs.size(), other.limbs.data(), other.limbs.size());
    } else {
        limbs::multiply(r.limbs.data(), other.limbs.data(), other.limbs.size(), limbs.data(), limbs.size());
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
    charge(LimbWorkMeter::kDivisionWeight * (limbs.size() - n + 1) * n);
    if (n == 1) {
        q.limbs = limbs;
        r.limbs[0] = limbs::divideSmall(q.limbs.data(), q.limbs.size(), divisor.limbs[0]);
    } else {
        const std::size_t m = limbs.size() - n;
        r.limbs.reserve(limbs.size() + 1);
        r.limbs.assign(limbs.begin(), limbs.end());
        r.limbs.push_back(0);
        q.limbs.assign(m + 1, 0);
        limbs::divide(r.limbs.data(), m, divisor.limbs.data(), n, q.limbs.data());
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
    charge(2 * limbs.size());  // a product and a division by the base per limb
    BasicBigInt r;
    r.sign = sign;
    r.limbs.resize(limbs.size());
    const Limb carry = limbs::multiplySmall(r.limbs.data(), limbs.data(), limbs.size(), k);
    if (carry != 0) r.limbs.push_back(carry);
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::divideSmall(std::uint64_t k) const {
    if (k == 0) throw std::runtime_error(kDivisionByZeroMessage);
    if (k > B) throw std::runtime_error("Divisore fuori intervallo in divideSmall.");
    charge(2 * limbs.size());
    BasicBigInt r = *this;
    limbs::divideSmall(r.limbs.data(), r.limbs.size(), k);
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::multiplyPow10(std::int32_t k) const {
    if (k <= 0 || isZero()) return *this;
    charge(limbs.size() + static_cast<std::size_t>(k / 9));
    BasicBigInt r;
    r.sign = sign;
    r.limbs.resize(limbs.size() + static_cast<std::size_t>(k / 9) + 1);
    limbs::multiplyPow10(r.limbs.data(), limbs.data(), limbs.size(), static_cast<std::size_t>(k));
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::dividePow10(std::int32_t k) const {
    if (k <= 0) return *this;
    charge(limbs.size());
    BasicBigInt r = *this;
    r.limbs.resize(limbs::dividePow10(r.limbs.data(), r.limbs.size(), static_cast<std::size_t>(k)));
    r.normalize();
    return r;
}

template <class Names>
BasicBigInt<Names> BasicBigInt<Names>::gcd(const BasicBigInt& a, const BasicBigInt& b) {
    // Not charged here: the engine charges a reduction before it starts, from the sizes alone.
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
        if (limbs::compare(x.data(), x.size(), y.data(), y.size()) < 0) {
            // The quotient is 0 and the remainder is x itself.
        } else if (y.size() == 1) {
            const Limb rem = limbs::remainderSmall(x.data(), x.size(), y[0]);
            x.assign(1, rem);
        } else {
            // Two long operands take time in the square of their length: a cancelled job ends
            // here too, not only where the meter charges.
            if (workCancelled()) throw WorkCancelled();
            const std::size_t n = y.size();
            const std::size_t m = x.size() - n;
            x.push_back(0);
            limbs::divide(x.data(), m, y.data(), n, nullptr);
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
