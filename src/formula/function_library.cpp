// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-point series for e, pi, square root, exp, ln, sin/cos and zeta(3). Every cut is toward
// zero and the term limits are part of the result: they decide the last digits users see.
#include "formula/function_library.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "formula/engine_arithmetic.h"

namespace veltrano {

namespace {

BigIntOm pow10(std::int32_t k) { return BigIntOm(1).multiplyPow10(k); }

// The scale of exp and ln: digits plus max(24, digits / 10) guard digits.
std::int32_t expLnScale(std::int32_t digits) { return digits + std::max<std::int32_t>(24, digits / 10); }

// v * 2^e for e >= 0, in word-sized steps.
BigIntOm timesPowerOfTwo(BigIntOm v, std::int64_t e) {
    for (; e >= 29; e -= 29) v = v.multiplySmall(1ULL << 29);
    return e > 0 ? v.multiplySmall(1ULL << e) : v;
}

// A safe lower bound for how many doublings of `small` stay below `big` / 2: the loops
// "while big > 2 small: small = 2 small" may start from there and end where they would anyway.
std::int64_t doublingsToSkip(const BigIntOm& big, const BigIntOm& small) {
    const std::int64_t gap = static_cast<std::int64_t>(big.digitCount()) - static_cast<std::int64_t>(small.digitCount()) - 1;
    if (gap < 2) return 0;
    // big / small > 10^gap >= 2^(3 gap) and 3 gap - 1 doublings keep 2 small below it.
    return 3 * gap - 2;
}

}  // namespace

BigFractionOm eFrac(std::int32_t digits) {
    const BigIntOm X = pow10(digits + 16);
    BigIntOm T = X;
    BigIntOm S = X;
    for (std::uint64_t k = 1;; ++k) {
        T = T.divideSmall(k);
        if (T.isZero()) break;
        S = S.add(T);
    }
    return BigFractionOm(std::move(S), X);
}

BigIntOm arctanSeries(std::uint64_t n, std::uint64_t factor, const BigIntOm& X) {
    BigIntOm P = X.multiplySmall(factor).divideSmall(n);
    BigIntOm S = P;
    bool subtractNext = true;
    for (std::uint64_t c = 3;; c += 2) {
        P = P.divideSmall(n * n);
        if (P.isZero()) break;
        const BigIntOm T = P.divideSmall(c);
        if (T.isZero()) break;
        S = subtractNext ? S.subtract(T) : S.add(T);
        subtractNext = !subtractNext;
    }
    return S;
}

BigFractionOm machinPi(std::int32_t digits) {
    // Machin: pi = 16 arctan(1/5) - 4 arctan(1/239).
    const BigIntOm X = pow10(digits);
    BigIntOm A = arctanSeries(5, 16, X);
    const BigIntOm B = arctanSeries(239, 4, X);
    return BigFractionOm(A.subtract(B), X);
}

const BigFractionOm& piFrac() {
    // At a fixed scale whatever the caller's precision.
    static const BigFractionOm pi = machinPi(kPiDigits);
    return pi;
}

BigFractionOm phiFrac(std::int32_t digits) {
    const BigFractionOm r = sqrtFrac(BigFractionOm(BigIntOm(5), BigIntOm(1)), digits);
    return BigFractionOm::multiply(BigFractionOm::add(BigFractionOm(BigIntOm(1), BigIntOm(1)), r),
                                   BigFractionOm(BigIntOm(1), BigIntOm(2)));
}

BigFractionOm sqrtFrac(const BigFractionOm& x, std::int32_t digits) {
    const bool trigger = x.zeroDivTrigger;
    if (x.num.isZero() || x.num.sign < 0) return BigFractionOm(BigIntOm(0), BigIntOm(1), trigger);
    const BigIntOm S = pow10(digits + 16);
    const BigIntOm V = meteredQuotient(x.num.multiplyPow10(2 * digits + 32), x.den);
    if (V.isZero()) return BigFractionOm(BigIntOm(0), BigIntOm(1), trigger);
    // Newton's iteration for the integer square root from 10^floor(L/2), L the digit count of V.
    BigIntOm g = pow10(static_cast<std::int32_t>(V.digitCount() / 2));
    bool falling = false;
    for (int step = 0; step < 2000; ++step) {
        BigIntOm r = g.add(meteredQuotient(V, g)).divideSmall(2);
        const int cmp = r.compare(g);
        if (cmp == 0) break;
        if (falling && cmp > 0) break;
        if (cmp < 0) falling = true;
        g = std::move(r);
    }
    return BigFractionOm(std::move(g), S, trigger);
}

BigFractionOm expFrac(const BigFractionOm& x, std::int32_t digits) {
    const bool trigger = x.zeroDivTrigger;
    if (x.num.isZero()) return BigFractionOm(BigIntOm(1), BigIntOm(1), trigger);
    if (x.num.abs().compare(x.den.multiply(BigIntOm(kMaxExpArgument))) > 0) {
        throw std::runtime_error(kExpArgumentMessage);
    }
    const std::int32_t c = expLnScale(digits);
    const BigIntOm X = pow10(c);
    BigIntOm V = meteredQuotient(x.num.abs().multiplyPow10(c), x.den);
    // Argument reduction: halve until V <= 0.01.
    const BigIntOm hundredth = X.divideSmall(100);
    int h = 0;
    while (V.compare(hundredth) > 0 && h < 64) {
        V = V.divideSmall(2);
        ++h;
    }
    BigIntOm S = X;
    BigIntOm T = X;
    const std::int32_t terms = std::max<std::int32_t>(100, digits);
    for (std::int32_t w = 1; w <= terms; ++w) {
        T = mulCut(T, V, c).divideSmall(static_cast<std::uint64_t>(w));
        if (T.isZero()) break;
        S = S.add(T);
    }
    for (int i = 0; i < h; ++i) S = mulCut(S, S, c);
    if (x.num.sign < 0) S = meteredQuotient(pow10(2 * c), S);
    return makeReducedFraction(std::move(S), X, trigger);
}

BigIntOm lnSeries(const BigIntOm& n, const BigIntOm& m, std::int32_t c, std::int32_t digits) {
    const BigIntOm z = meteredQuotient(n.subtract(m).multiplyPow10(c), n.add(m));
    const BigIntOm z2 = mulCut(z, z, c);
    BigIntOm S = z;
    BigIntOm P = z;
    const std::int32_t terms = std::max<std::int32_t>(200, 6 * digits);
    for (std::int32_t i = 1; i <= terms; ++i) {
        P = mulCut(P, z2, c);
        if (P.isZero()) break;
        const BigIntOm T = P.divideSmall(static_cast<std::uint64_t>(2 * i + 1));
        if (T.isZero()) break;
        S = S.add(T);
    }
    return S.multiplySmall(2);
}

BigFractionOm lnFrac(const BigFractionOm& x, std::int32_t digits, bool& trigger, std::ostream* log) {
    if (x.num.isZero() || x.num.sign < 0) {
        trigger = true;
        if (log != nullptr) *log << kLogDomainLine;
        return BigFractionOm(BigIntOm(0), BigIntOm(1), trigger);
    }
    if (x.num == x.den) return BigFractionOm(BigIntOm(0), BigIntOm(1), x.zeroDivTrigger);
    const std::int32_t c = expLnScale(digits);
    BigIntOm n = x.num;
    BigIntOm m = x.den;
    std::int64_t k = 0;
    // Bring n/m into [1/2, 2] by powers of two; far-apart sizes skip ahead by whole runs of doublings.
    for (std::int64_t skip = doublingsToSkip(n, m); skip > 0; skip = doublingsToSkip(n, m)) {
        m = timesPowerOfTwo(std::move(m), skip);
        k += skip;
    }
    while (n.compare(m.multiplySmall(2)) > 0) {
        m = m.multiplySmall(2);
        ++k;
    }
    for (std::int64_t skip = doublingsToSkip(m, n); skip > 0; skip = doublingsToSkip(m, n)) {
        n = timesPowerOfTwo(std::move(n), skip);
        k -= skip;
    }
    while (n.multiplySmall(2).compare(m) < 0) {
        n = n.multiplySmall(2);
        --k;
    }
    BigIntOm L = lnSeries(n, m, c, digits);
    if (k != 0) {
        const BigIntOm L2 = lnSeries(BigIntOm(2), BigIntOm(1), c, digits).multiplySmall(static_cast<std::uint64_t>(k < 0 ? -k : k));
        L = k > 0 ? L.add(L2) : L.subtract(L2);
    }
    return makeReducedFraction(std::move(L), pow10(c), x.zeroDivTrigger);
}

namespace {

enum class Trig { Sine, Cosine };

BigFractionOm sinCosFrac(const BigFractionOm& xIn, Trig trig, std::int32_t digits) {
    const bool sine = trig == Trig::Sine;
    const std::int32_t scale = digits + 20;
    const BigFractionOm& pi = piFrac();
    // Period reduction: x - k * 2pi with k = x / 2pi cut toward zero. Its error is k times pi's,
    // so an argument with D integer digits needs pi at about D more digits than the result.
    // Up to kFixedPiArgumentDigits the fixed pi leaves the shown decimals right (and the value
    // as it always was); past that pi is made at D + scale + 16 digits.
    const std::int64_t integerDigits =
        static_cast<std::int64_t>(xIn.num.digitCount()) - static_cast<std::int64_t>(xIn.den.digitCount());
    if (integerDigits > kMaxTrigArgumentDigits) throw std::runtime_error(kTrigArgumentMessage);
    const BigFractionOm widePi = integerDigits > kFixedPiArgumentDigits
                                     ? machinPi(static_cast<std::int32_t>(integerDigits) + scale + 16)
                                     : BigFractionOm();
    const BigFractionOm& reductionPi = integerDigits > kFixedPiArgumentDigits ? widePi : pi;
    const BigFractionOm tau(reductionPi.num.multiplySmall(2), reductionPi.den);
    BigFractionOm x = xIn;
    const BigIntOm k = meteredQuotient(meteredMultiply(x.num, tau.den), meteredMultiply(x.den, tau.num));
    if (!k.isZero()) x = boundedSubtract(x, BigFractionOm(meteredMultiply(k, tau.num), tau.den));
    BigIntOm V = meteredQuotient(x.num.multiplyPow10(scale), x.den);
    const BigIntOm P = meteredQuotient(pi.num.multiplyPow10(scale), pi.den);
    const BigIntOm P2 = P.divideSmall(2);
    const BigIntOm P4 = P.divideSmall(4);
    // Quadrant reduction down to [0, pi/4], remembering the sign and whether sine and cosine swapped.
    int sigma = 1;
    bool sineMode = sine;
    if (V.sign < 0) {
        V = V.abs();
        if (sine) sigma = -1;
    }
    if (V.compare(P) > 0) {
        V = V.subtract(P);
        sigma = -sigma;
    }
    if (V.compare(P2) > 0) {
        V = P.subtract(V);
        if (!sine) sigma = -sigma;
    }
    if (V.compare(P4) > 0) {
        V = P2.subtract(V);
        sineMode = !sineMode;
    }
    const BigIntOm z2 = mulCut(V, V, scale);
    BigIntOm T = sineMode ? V : pow10(scale);
    BigIntOm S = T;
    for (std::uint64_t i = 1; i <= 130; ++i) {
        T = mulCut(T, z2, scale).divideSmall(sineMode ? (2 * i) * (2 * i + 1) : (2 * i - 1) * (2 * i));
        if (T.isZero()) break;
        S = (i % 2 == 1) ? S.subtract(T) : S.add(T);
    }
    if (sigma < 0 && !S.isZero()) S = S.negated();
    return makeReducedFraction(std::move(S), pow10(scale), xIn.zeroDivTrigger);
}

}  // namespace

BigFractionOm sinFrac(const BigFractionOm& x, std::int32_t digits) { return sinCosFrac(x, Trig::Sine, digits); }

BigFractionOm cosFrac(const BigFractionOm& x, std::int32_t digits) { return sinCosFrac(x, Trig::Cosine, digits); }

BigFractionOm zetaFrac(std::int32_t s, std::int32_t digits) {
    if (s != 3) return BigFractionOm(BigIntOm(0), BigIntOm(1));
    const std::int32_t scale = digits + 24;
    const BigIntOm X = pow10(scale);
    BigIntOm S;
    // zeta(3) = 1/2 sum (-1)^(k-1) (205k^2 - 160k + 32) / (k^5 C(2k,k)^5).
    BigIntOm C(1);
    for (std::uint64_t k = 1; k <= 200; ++k) {
        // C(2k,k) = C(2k-2,k-1) * 2(2k-1) / k, exact at every step: the same integer as the
        // product of k ratios, without rebuilding it from 1.
        C = C.multiplySmall(2 * (2 * k - 1)).divideSmall(k);
        const BigIntOm C2 = meteredMultiply(C, C);
        const BigIntOm C5 = meteredMultiply(meteredMultiply(C2, C2), C);
        const BigIntOm K(k);
        const BigIntOm K2 = K.multiply(K);
        const BigIntOm K5 = K2.multiply(K2).multiply(K);
        const BigIntOm T = meteredQuotient(X.multiplySmall(205 * k * k - 160 * k + 32), meteredMultiply(K5, C5));
        if (T.isZero()) break;
        S = (k % 2 == 1) ? S.add(T) : S.subtract(T);
    }
    return makeReducedFraction(S.divideSmall(2), X);
}

}  // namespace veltrano
