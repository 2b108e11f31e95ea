// SPDX-License-Identifier: GPL-3.0-or-later
// Signed arbitrary-precision integers in base 10^9.
// BigInt serves the generator side, BigIntOm the formula engine; both are one
// implementation that differs only in the class name its parse errors carry.
#pragma once

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bigmath/limbs.h"

namespace veltrano {

// A work allowance for the engine's integers. While one is alive on this thread, every
// BigIntOm operation charges its limb work to the innermost one, which throws
// runtime_error(exceededMessage) past its allowance. Units are limb products of
// multiplication; a step of long division weighs kDivisionWeight, a pass over n limbs n or 2n.
// BigInt, the generator's type, is never metered.
class LimbWorkMeter {
public:
    static constexpr std::uint64_t kDivisionWeight = 6;

    LimbWorkMeter(std::uint64_t allowance, const char* exceededMessage);
    ~LimbWorkMeter();
    LimbWorkMeter(const LimbWorkMeter&) = delete;
    LimbWorkMeter& operator=(const LimbWorkMeter&) = delete;
    std::uint64_t used() const { return used_; }

    // To the innermost meter on this thread; nothing without one.
    static void charge(std::uint64_t units);

private:
    std::uint64_t allowance_;
    std::uint64_t used_ = 0;
    const char* exceededMessage_;
    LimbWorkMeter* previous_;
};

// Cancellation of long work on this thread: while a WorkCancelScope is alive, every charge
// to a LimbWorkMeter (and workCancelled(), for loops that keep their own count) sees its
// flag, and a set flag ends the work with WorkCancelled. Another thread sets the flag.
struct WorkCancelled : std::runtime_error {
    WorkCancelled() : std::runtime_error("Calcolo annullato.") {}
};

class WorkCancelScope {
public:
    explicit WorkCancelScope(const std::atomic<bool>& flag);
    ~WorkCancelScope();
    WorkCancelScope(const WorkCancelScope&) = delete;
    WorkCancelScope& operator=(const WorkCancelScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Whether the innermost WorkCancelScope on this thread has been cancelled.
bool workCancelled();

// A time budget for metered work on this thread: while a WorkDeadlineScope is alive, a
// charge to a LimbWorkMeter after its deadline ends the work with WorkOverBudget. The clock
// is read once per batch of charges (about a millisecond of limb work), not at every one.
struct WorkOverBudget : std::runtime_error {
    WorkOverBudget() : std::runtime_error("Tempo di calcolo esaurito.") {}
};

class WorkDeadlineScope {
public:
    explicit WorkDeadlineScope(std::chrono::steady_clock::time_point deadline);
    ~WorkDeadlineScope();
    WorkDeadlineScope(const WorkDeadlineScope&) = delete;
    WorkDeadlineScope& operator=(const WorkDeadlineScope&) = delete;
    // Reads the clock.
    bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }

private:
    std::chrono::steady_clock::time_point deadline_;
    const WorkDeadlineScope* previous_;
};

struct BigIntNames {
    static constexpr bool metered = false;
    static constexpr const char* noDigits = "Stringa BigInt senza cifre.";
    static constexpr const char* badChar = "Carattere non numerico in BigInt::fromString.";
};

struct BigIntOmNames {
    static constexpr bool metered = true;
    static constexpr const char* noDigits = "Stringa BigIntOm senza cifre.";
    static constexpr const char* badChar = "Carattere non numerico in BigIntOm::fromString.";
};

// Message shared by both classes: the engine reports its own divisions with BigInt's text.
inline constexpr const char* kDivisionByZeroMessage = "Divisione per zero BigInt.";

template <class Names>
class BasicBigInt {
public:
    static constexpr std::uint64_t kBase = limbs::kBase;

    std::int32_t sign = 1;
    std::vector<std::uint64_t> limbs{0};

    BasicBigInt() = default;

    // Any integral type: signed values keep their sign (the most negative value included).
    template <class T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    BasicBigInt(T n) {  // NOLINT: implicit on purpose, small integers read naturally in formulas
        if constexpr (std::is_signed<T>::value) {
            const std::int64_t v = n;
            if (v < 0) {
                sign = -1;
                assignMagnitude(0 - static_cast<std::uint64_t>(v));
            } else {
                assignMagnitude(static_cast<std::uint64_t>(v));
            }
        } else {
            assignMagnitude(static_cast<std::uint64_t>(n));
        }
    }

    static BasicBigInt fromString(std::string_view text);
    std::string toString() const;

    bool isZero() const { return limbs.size() == 1 && limbs[0] == 0; }
    // Decimal digits of the magnitude (1 for zero).
    std::size_t digitCount() const {
        std::size_t top = 1;
        for (std::uint64_t v = limbs.back(); v >= 10; v /= 10) ++top;
        return 9 * (limbs.size() - 1) + top;
    }
    bool isNegative() const { return sign < 0; }
    int compareMagnitude(const BasicBigInt& other) const {
        return limbs::compare(limbs.data(), limbs.size(), other.limbs.data(), other.limbs.size());
    }
    // Signed comparison: -1, 0 or +1.
    int compare(const BasicBigInt& other) const;

    static BasicBigInt addMagnitudes(const BasicBigInt& a, const BasicBigInt& b);
    static BasicBigInt subtractMagnitudes(const BasicBigInt& a, const BasicBigInt& b);

    BasicBigInt add(const BasicBigInt& other) const;
    BasicBigInt subtract(const BasicBigInt& other) const;
    BasicBigInt multiply(const BasicBigInt& other) const;
    // Truncating division; quotient and remainder may alias each other or the operands.
    void divMod(const BasicBigInt& divisor, BasicBigInt& quotientOut, BasicBigInt& remainderOut) const;
    BasicBigInt quotient(const BasicBigInt& divisor) const;
    BasicBigInt remainder(const BasicBigInt& divisor) const;
    BasicBigInt multiplySmall(std::uint64_t k) const;
    BasicBigInt divideSmall(std::uint64_t k) const;
    BasicBigInt multiplyPow10(std::int32_t k) const;
    // Truncated toward zero: the same as quotient by 10^k, by dropping digits.
    BasicBigInt dividePow10(std::int32_t k) const;
    static BasicBigInt gcd(const BasicBigInt& a, const BasicBigInt& b);

    BasicBigInt negated() const {
        BasicBigInt r = *this;
        if (!r.isZero()) r.sign = -r.sign;
        return r;
    }
    BasicBigInt abs() const {
        BasicBigInt r = *this;
        r.sign = 1;
        return r;
    }
    void negate() {
        if (!isZero()) sign = -sign;
    }
    void normalize();

    // In place, keeping the limb storage: these allocate only when the value outgrows its
    // capacity, for the generator's per-sample phase step. x may not be *this.
    void addAssign(const BasicBigInt& x) { addSignedAssign(x, x.sign); }
    void subtractAssign(const BasicBigInt& x) { addSignedAssign(x, -x.sign); }
    void setZero() {
        limbs.resize(1);
        limbs[0] = 0;
        sign = 1;
    }
    void reserveLimbs(std::size_t n) { limbs.reserve(n); }

    friend BasicBigInt operator+(const BasicBigInt& a, const BasicBigInt& b) { return a.add(b); }
    friend BasicBigInt operator-(const BasicBigInt& a, const BasicBigInt& b) { return a.subtract(b); }
    friend BasicBigInt operator*(const BasicBigInt& a, const BasicBigInt& b) { return a.multiply(b); }
    friend BasicBigInt operator/(const BasicBigInt& a, const BasicBigInt& b) { return a.quotient(b); }
    friend BasicBigInt operator%(const BasicBigInt& a, const BasicBigInt& b) { return a.remainder(b); }
    BasicBigInt operator-() const { return negated(); }
    friend bool operator==(const BasicBigInt& a, const BasicBigInt& b) { return a.sign == b.sign && a.limbs == b.limbs; }
    friend bool operator!=(const BasicBigInt& a, const BasicBigInt& b) { return !(a == b); }
    friend bool operator<(const BasicBigInt& a, const BasicBigInt& b) { return a.compare(b) < 0; }
    friend bool operator>(const BasicBigInt& a, const BasicBigInt& b) { return a.compare(b) > 0; }
    friend bool operator<=(const BasicBigInt& a, const BasicBigInt& b) { return a.compare(b) <= 0; }
    friend bool operator>=(const BasicBigInt& a, const BasicBigInt& b) { return a.compare(b) >= 0; }

private:
    static void charge(std::uint64_t units) {
        if constexpr (Names::metered) LimbWorkMeter::charge(units);
    }

    void addSignedAssign(const BasicBigInt& x, std::int32_t xSign) {
        if (x.isZero()) return;
        charge(x.limbs.size());
        if (sign != xSign) {
            subtractMagnitudeAssign(x, xSign);
            return;
        }
        if (limbs.size() < x.limbs.size()) limbs.resize(x.limbs.size(), 0);
        const std::uint64_t carry =
            x.limbs.size() >= 4 ? limbs::addWide(limbs.data(), limbs.size(), x.limbs.data(), x.limbs.size())
                                : limbs::add(limbs.data(), limbs.data(), limbs.size(), x.limbs.data(), x.limbs.size());
        if (carry != 0) limbs.push_back(carry);
    }
    // *this += x for x of the opposite sign xSign.
    void subtractMagnitudeAssign(const BasicBigInt& x, std::int32_t xSign);

    void assignMagnitude(std::uint64_t m) {
        limbs.clear();
        do {
            limbs.push_back(m % kBase);
            m /= kBase;
        } while (m != 0);
    }
};

using BigInt = BasicBigInt<BigIntNames>;
using BigIntOm = BasicBigInt<BigIntOmNames>;

extern template class BasicBigInt<BigIntNames>;
extern template class BasicBigInt<BigIntOmNames>;

// The magnitude's limbs at positions k-1, k-2, k-3 weighted 1, 1e-9, 1e-18: with k the limb
// count of a number of the same scale, x / 10^(9 (k - 1)) read from three leading limbs.
// Inline: the generator reads its phases through it at every sample.
inline double leadingValue(const BigInt& x, std::size_t k) {
    // A limb is below 10^9, so converting it through int64 gives the same double as the
    // unsigned conversion, in one instruction instead of a branchy sequence.
    const auto limbAt = [&x, k](std::size_t offset) {
        return k >= offset && k - offset < x.limbs.size()
                   ? static_cast<double>(static_cast<std::int64_t>(x.limbs[k - offset]))
                   : 0.0;
    };
    // Summed in this order. Starting from the first term gives the same sum as starting from
    // 0.0, since no term is -0.0.
    double sum = limbAt(1) * 1.0;
    sum += limbAt(2) * 1e-9;
    sum += limbAt(3) * 1e-18;
    return sum;
}

}  // namespace veltrano
