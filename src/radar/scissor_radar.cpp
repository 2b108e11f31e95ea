// The scissor radar: alternating numerator and denominator walks with shrinking steps,
// all in fixed point at p decimals, and the fixed-point formatting of its texts.
#include "radar/scissor_radar.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace veltrano {

namespace {

// A walk stops after this many accepted moves in one cycle, without turning.
constexpr int kMaxMovesPerWalk = 10000;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string cleanTarget(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (isSpace(c)) continue;
        s.push_back(c == ',' ? '.' : c);
    }
    return s;
}

// strtod in the "C" locale: the GUI toolkit may switch LC_NUMERIC to one whose decimal
// separator is ",", which would cut "494.26" to 494.
double readLeadingDouble(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The numerator's starting integer: the text read as a double, rounded half away from
// zero. Where that has no 64-bit integer (beyond the range, inf, nan) the conversion
// would be undefined, so the exact nearest integer of the target is used instead.
BigInt startingInteger(const std::string& cleaned, const BigInt& target, const BigInt& one) {
    const double v = readLeadingDouble(cleaned);
    if (std::isfinite(v)) {
        const double r = std::round(v);
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
            return BigInt(static_cast<std::int64_t>(r));
        }
    }
    BigInt q;
    BigInt rem;
    target.divMod(one, q, rem);
    if (rem.abs().multiplySmall(2).compareMagnitude(one) >= 0) q = q.add(BigInt(target.sign));
    return q;
}

BigInt shrinkStep(const BigInt& step, std::int32_t divisor) {
    BigInt s = divisor <= 1 ? step
               : static_cast<std::uint64_t>(divisor) <= BigInt::kBase
                   ? step.divideSmall(static_cast<std::uint64_t>(divisor))
                   : step.quotient(BigInt(divisor));
    if (s.isZero()) s = BigInt(1);
    return s;
}

// The fixed-point arithmetic of one run at scale p.
struct RadarMath {
    std::int32_t scale;
    BigInt target;

    // N/D at the run's scale, cut toward zero; 0 for a zero denominator.
    BigInt ratio(const BigInt& n, const BigInt& d) const {
        if (d.isZero()) return BigInt();
        return n.multiplyPow10(scale).quotient(d);
    }
    BigInt error(const BigInt& n, const BigInt& d) const { return ratio(n, d).subtract(target).abs(); }
};

// One walk: moves `value` by dir * step while that strictly lowers `error`, at most
// kMaxMovesPerWalk times; the first candidate that does not lower it turns the walk and
// shrinks its step. With `zeroEnds` (the denominator) a candidate of exactly zero ends the
// walk without turning or shrinking.
template <class ErrorOf>
void walk(BigInt& value, BigInt& step, int& dir, BigInt& error, std::int32_t divisor, bool zeroEnds,
          ErrorOf errorOf) {
    for (int moves = 0;;) {
        BigInt candidate = value.add(dir < 0 ? step.negated() : step);
        if (zeroEnds && candidate.isZero()) return;
        BigInt candidateError = errorOf(candidate);
        if (candidateError.compareMagnitude(error) >= 0) {
            dir = -dir;
            step = shrinkStep(step, divisor);
            return;
        }
        value = std::move(candidate);
        error = std::move(candidateError);
        if (++moves == kMaxMovesPerWalk) return;
    }
}

}  // namespace

std::string formatFixed(const BigInt& fixedValue, std::int32_t scale, std::int32_t shown) {
    const std::size_t sc = static_cast<std::size_t>(std::max<std::int32_t>(scale, 0));
    const std::size_t sh = std::min(static_cast<std::size_t>(std::max<std::int32_t>(shown, 0)), sc);
    std::string s = fixedValue.abs().toString();
    if (sc >= s.size()) s.insert(0, sc + 1 - s.size(), '0');
    const std::size_t intLen = s.size() - sc;
    std::string out;
    out.reserve(intLen + sh + 2);
    if (fixedValue.isNegative() && !fixedValue.isZero()) out.push_back('-');
    out.append(s, 0, intLen);
    out.push_back('.');
    out.append(s, intLen, sh);
    return out;
}

RadarResult runScissorRadar(const std::string& targetText, std::int32_t cycles, std::int32_t stepDivisor,
                            bool recordSteps) {
    const std::string cleaned = cleanTarget(targetText);

    const std::size_t point = cleaned.find('.');
    const std::int64_t d = point == std::string::npos ? 0 : static_cast<std::int64_t>(cleaned.size() - point - 1);
    const std::int32_t p = static_cast<std::int32_t>(std::max<std::int64_t>(200, d + 40));

    // -1.15 is inexact in binary, so d = 220 gives 272 and not 273; the truncation is kept.
    const std::int64_t t = static_cast<std::int64_t>(static_cast<double>(d) * -1.15);
    const std::int64_t minimumCycles = 20 - t;
    const std::int64_t cycleCount = std::max<std::int64_t>(cycles, minimumCycles);

    const BigInt one = BigInt(1).multiplyPow10(p);
    RadarMath math{p, parseScaledDecimal(cleaned, p)};

    BigInt start = startingInteger(cleaned, math.target, one);
    if (start.isZero()) start = BigInt(1);

    BigInt n = start.multiplyPow10(p);
    BigInt den = one;
    BigInt stepN = BigInt(1).multiplyPow10(p - 2);
    BigInt stepD = BigInt(5).multiplyPow10(p - 3);
    int dirN = -1;
    int dirD = -1;

    RadarResult result;
    result.precision = p;
    if (recordSteps) result.steps.reserve(static_cast<std::size_t>(cycleCount));

    for (std::int64_t cycle = 1; cycle <= cycleCount; ++cycle) {
        BigInt e = math.error(n, den);

        walk(n, stepN, dirN, e, stepDivisor, false, [&](const BigInt& c) { return math.error(c, den); });
        walk(den, stepD, dirD, e, stepDivisor, true, [&](const BigInt& c) { return math.error(n, c); });

        if (recordSteps) {
            RadarStep row;
            row.cycle = static_cast<std::int32_t>(cycle);
            row.numeratorText = formatFixed(n, p, 40);
            row.denominatorText = formatFixed(den, p, 40);
            row.ratioText = formatFixed(math.ratio(n, den), p, 40);
            row.residualText = formatFixed(e, p, 40);
            result.steps.push_back(std::move(row));
        }
    }

    const std::int32_t shown = static_cast<std::int32_t>(std::max<std::int64_t>(80, d));
    result.numeratorText = formatFixed(n, p, shown);
    result.denominatorText = formatFixed(den, p, shown);
    result.ratioText = formatFixed(math.ratio(n, den), p, shown);
    result.fraction = BigFraction(n, den, false, false);
    return result;
}

}  // namespace veltrano
