// SPDX-License-Identifier: GPL-3.0-or-later
// The scissor radar: alternating numerator and denominator walks with shrinking steps,
// all in fixed point at p decimals, and the fixed-point formatting of its texts.
#include "radar/scissor_radar.h"
#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace veltrano {

namespace {

// A walk stops after this many accepted moves in one cycle, without turning.
constexpr int kMaxMovesPerWalk = 10000;

// For a number from_chars read as beyond the double range: whether it is too large rather
// than too small, from the place of its leading digit and its exponent (far from 0 either way).
bool aboveDoubleRange(const char* first, const char* last, bool hex) {
    std::int64_t place = 0;  // digits from the leading non-zero one to the point, or minus the zeros after it
    bool point = false;
    bool leading = false;
    const char* p = first;
    for (; p != last && *p != (hex ? 'p' : 'e') && *p != (hex ? 'P' : 'E'); ++p) {
        if (*p == '.') {
            point = true;
        } else if (leading || *p != '0') {
            leading = true;
            if (!point) ++place;
        } else if (point) {
            --place;
        }
    }
    std::int64_t exponent = 0;
    bool negativeExponent = false;
    if (p != last) ++p;
    if (p != last && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
    for (; p != last && exponent < (std::int64_t{1} << 40); ++p) exponent = exponent * 10 + (*p - '0');
    return (hex ? 4 * place : place) + (negativeExponent ? -exponent : exponent) > 0;
}

// The longest leading number of the text, read as the C library's strtod reads it in the
// "C" locale (a sign, decimal or "0x" hexadecimal digits, inf, nan), 0 if there is none;
// from_chars never looks at the process locale. A value beyond the double range reads as
// infinity, one too small for it as 0, as strtod gives them.
double readLeadingDouble(const std::string& text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end || *p == '-' || *p == '+') return 0.0;  // from_chars would take a second sign
    double value = 0.0;
    const char* first = p;
    const auto hexDigit = [end](const char* q) {
        return q < end && ((*q >= '0' && *q <= '9') || (*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F'));
    };
    // from_chars would also take a sign, "inf" or "nan" after the "0x".
    bool hex = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
               (hexDigit(p + 2) || (p[2] == '.' && hexDigit(p + 3)));
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (hex) r = std::from_chars(p + 2, end, value, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {
        hex = false;  // "0x" without hexadecimal digits is the number 0 followed by "x"
        r = std::from_chars(p, end, value);
    } else {
        first = p + 2;
    }
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        value = aboveDoubleRange(first, r.ptr, hex) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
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

// A divisor below 1 keeps the step as it is; one beyond a limb needs a long division.
BigInt shrinkStep(const BigInt& step, std::int32_t divisor) {
    BigInt s = divisor <= 1 ? step
               : static_cast<std::uint64_t>(divisor) <= BigInt::kBase
                   ? step.divideSmall(static_cast<std::uint64_t>(divisor))
                   : step.quotient(BigInt(divisor));
    if (s.isZero()) s = BigInt(1);
    return s;
}

// The work a run has done, in limb operations, against its allowance.
struct RadarWork {
    std::uint64_t allowance;
    std::uint64_t used = 0;

    // A cancelled run stops as an exhausted one does; its result is then not used.
    bool exhausted() const { return used > allowance || workCancelled(); }
    // An addition or comparison over `limbs` limbs.
    void chargeLinear(std::size_t limbs) { used += limbs; }
    // A long division of `dividend` by `divisor`, as the schoolbook algorithm does it.
    void chargeDivision(const BigInt& dividend, const BigInt& divisor) {
        const std::size_t m = dividend.limbs.size();
        const std::size_t n = divisor.limbs.size();
        used += (m >= n ? (m - n + 1) * n : 0) + m;
    }
};

// The fixed-point arithmetic of one run at scale p, and the work it has cost so far.
struct RadarMath {
    std::int32_t scale;
    BigInt target;
    RadarWork work;

    // |ratio - T|, where a ratio is N * 10^p / D cut toward zero.
    BigInt errorOf(const BigInt& ratio) {
        work.chargeLinear(ratio.limbs.size() + target.limbs.size());
        return ratio.subtract(target).abs();
    }
};

// x = quotient * divisor + rest with 0 <= rest < divisor, for a positive divisor.
struct FloorDivision {
    BigInt quotient;
    BigInt rest;
};

FloorDivision floorDivide(const BigInt& x, const BigInt& positiveDivisor) {
    FloorDivision f;
    x.divMod(positiveDivisor, f.quotient, f.rest);
    if (f.rest.isNegative()) {
        f.quotient = f.quotient.subtract(BigInt(1));
        f.rest = f.rest.add(positiveDivisor);
    }
    return f;
}

// The same division's quotient cut toward zero.
BigInt truncatedQuotient(const FloorDivision& f) {
    return f.quotient.isNegative() && !f.rest.isZero() ? f.quotient.add(BigInt(1)) : f.quotient;
}

// The ratio and its error for the current N and D, handed from walk to walk.
struct Position {
    BigInt ratio;
    BigInt error;
};

// Numerator walk, after setting the cycle's starting error: N moves by dir * step while
// that strictly lowers the error, at most kMaxMovesPerWalk times; the first candidate that
// does not turns the walk and shrinks its step. D stays fixed meanwhile, so N * 10^p / D moves by the constant step * 10^p / D:
// the floor quotient and its rest are carried along, one addition per candidate instead of
// a long division, and give exactly the quotient that dividing afresh would.
void walkNumerator(BigInt& n, const BigInt& den, BigInt& step, int& dir, Position& at, RadarMath& math,
                   std::int32_t divisor) {
    const bool flip = den.isNegative();
    const BigInt divisorMagnitude = den.abs();
    auto oriented = [flip](const BigInt& v) { return flip ? v.negated() : v; };
    const BigInt signedStep = dir < 0 ? step.negated() : step;
    const BigInt shifted = oriented(n.multiplyPow10(math.scale));
    math.work.chargeDivision(shifted, divisorMagnitude);
    FloorDivision current = floorDivide(shifted, divisorMagnitude);
    // The cycle's starting error, computed afresh from this division.
    at.ratio = truncatedQuotient(current);
    at.error = math.errorOf(at.ratio);
    const FloorDivision move = floorDivide(oriented(signedStep.multiplyPow10(math.scale)), divisorMagnitude);
    const BigInt unit(1);

    int moves = 0;
    for (;;) {
        math.work.chargeLinear(current.quotient.limbs.size() + 2 * divisorMagnitude.limbs.size());
        if (math.work.exhausted()) break;
        FloorDivision candidate{current.quotient.add(move.quotient), current.rest.add(move.rest)};
        if (candidate.rest.compareMagnitude(divisorMagnitude) >= 0) {
            candidate.rest = candidate.rest.subtract(divisorMagnitude);
            candidate.quotient = candidate.quotient.add(unit);
        }
        BigInt ratio = truncatedQuotient(candidate);
        BigInt error = math.errorOf(ratio);
        if (error.compareMagnitude(at.error) >= 0) {
            dir = -dir;
            step = shrinkStep(step, divisor);
            break;
        }
        current = std::move(candidate);
        at.ratio = std::move(ratio);
        at.error = std::move(error);
        if (++moves == kMaxMovesPerWalk) break;
    }
    n = n.add(signedStep.multiplySmall(static_cast<std::uint64_t>(moves)));
}

// Denominator walk: the same rules, except that a candidate of exactly zero ends the walk
// without turning or shrinking. Each candidate divides afresh: the divisor itself moves.
void walkDenominator(const BigInt& n, BigInt& den, BigInt& step, int& dir, Position& at, RadarMath& math,
                     std::int32_t divisor) {
    const BigInt shifted = n.multiplyPow10(math.scale);
    for (int moves = 0;;) {
        BigInt candidate = den.add(dir < 0 ? step.negated() : step);
        if (candidate.isZero()) return;
        math.work.chargeDivision(shifted, candidate);
        if (math.work.exhausted()) return;
        BigInt ratio = shifted.quotient(candidate);
        BigInt error = math.errorOf(ratio);
        if (error.compareMagnitude(at.error) >= 0) {
            dir = -dir;
            step = shrinkStep(step, divisor);
            return;
        }
        den = std::move(candidate);
        at.ratio = std::move(ratio);
        at.error = std::move(error);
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

bool isPlainDecimalText(std::string_view text) {
    bool digits = false;
    bool point = false;
    bool signAllowed = true;
    for (const char c : text) {
        if (isNumberSpace(c)) continue;
        if ((c == '+' || c == '-') && signAllowed) {
            signAllowed = false;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
            signAllowed = false;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            signAllowed = false;
        } else {
            return false;
        }
    }
    return digits;
}

RadarResult runScissorRadar(const std::string& targetText, std::int32_t cycles, std::int32_t stepDivisor,
                            bool recordSteps, std::uint64_t workAllowance) {
    const std::string cleaned = cleanDecimalText(targetText);

    const std::size_t point = cleaned.find('.');
    const std::int64_t d = point == std::string::npos ? 0 : static_cast<std::int64_t>(cleaned.size() - point - 1);
    const std::int32_t p = static_cast<std::int32_t>(std::max<std::int64_t>(200, d + 40));

    // -1.15 is inexact in binary, so d = 220 gives 272 and not 273; the truncation is kept.
    const std::int64_t t = static_cast<std::int64_t>(static_cast<double>(d) * -1.15);
    const std::int64_t minimumCycles = 20 - t;
    const std::int64_t cycleCount = std::max<std::int64_t>(cycles, minimumCycles);

    const BigInt one = BigInt(1).multiplyPow10(p);
    RadarMath math{p, parseScaledDecimal(cleaned, p), RadarWork{workAllowance}};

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

    Position at;
    for (std::int64_t cycle = 1; cycle <= cycleCount; ++cycle) {
        // D is never zero here: it starts at 1 and a zero candidate is never taken.
        walkNumerator(n, den, stepN, dirN, at, math, stepDivisor);
        walkDenominator(n, den, stepD, dirD, at, math, stepDivisor);
        if (math.work.exhausted()) {
            result.stoppedByWorkLimit = true;
            break;
        }

        if (recordSteps) {
            RadarStep row;
            row.cycle = static_cast<std::int32_t>(cycle);
            row.numeratorText = formatFixed(n, p, 40);
            row.denominatorText = formatFixed(den, p, 40);
            row.ratioText = formatFixed(at.ratio, p, 40);
            row.residualText = formatFixed(at.error, p, 40);
            result.steps.push_back(std::move(row));
        }
    }

    const std::int32_t shown = static_cast<std::int32_t>(std::max<std::int64_t>(80, d));
    result.numeratorText = formatFixed(n, p, shown);
    result.denominatorText = formatFixed(den, p, shown);
    result.ratioText = formatFixed(at.ratio, p, shown);
    result.fraction = BigFraction(n, den);
    return result;
}

}  // namespace veltrano
