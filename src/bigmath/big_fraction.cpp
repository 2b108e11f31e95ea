// SPDX-License-Identifier: GPL-3.0-or-later
// Fraction construction, reduction, arithmetic and the decimal conversions.
#include "bigmath/big_fraction.h"
#include "base/number_text.h"

#include <cmath>
#include <limits>
#include <utility>

namespace veltrano {

// A zero denominator becomes 1 with the flag set, so 5/0 is stored as 5/1. Every zero ends as 0/1
// before the sign and gcd steps. The denominator is then made positive, and the fraction is
// reduced only when asked for or when autoReduces says so.
template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs>::BasicBigFraction(Int numerator, Int denominator, bool trigger, Form form)
    : num(std::move(numerator)), den(std::move(denominator)), zeroDivTrigger(trigger) {
    if (den.isZero()) {
        den = Int(1);  // N : 0 = N
        zeroDivTrigger = true;
    }
    if (num.isZero()) {
        den = Int(1);
        return;
    }
    // Moves the sign to the numerator, so 3/-4 is stored as -3/4. The denominator stays positive,
    // which the equal-denominator shortcut in addOrSubtract can rely on.
    if (den.isNegative()) {
        num.negate();
        den.negate();
    }
    // For BigFractionOm a denominator of 141 limbs or more is reduced here. BigFraction, with a
    // limit of 0, keeps its terms as given.
    if (form == Form::LowestTerms || autoReduces(num, den)) reduce();
}

template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs>::BasicBigFraction(Int numerator, Int denominator, bool trigger)
    : BasicBigFraction(std::move(numerator), std::move(denominator), trigger, Form::AsGiven) {}

template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs> BasicBigFraction<Int, autoReduceLimbs>::reduced(Int numerator,
                                                                                       Int denominator,
                                                                                       bool trigger) {
    return BasicBigFraction(std::move(numerator), std::move(denominator), trigger, Form::LowestTerms);
}

// Puts the fraction through the same zero and sign steps as the constructor, then divides both
// terms by their gcd.
template <class Int, std::size_t autoReduceLimbs>
void BasicBigFraction<Int, autoReduceLimbs>::reduce() {
    if (den.isZero()) {
        den = Int(1);
        zeroDivTrigger = true;
        return;
    }
    if (num.isZero()) {
        den = Int(1);
        return;
    }
    if (den.isNegative()) {
        num.negate();
        den.negate();
    }
    const Int g = Int::gcd(num, den);
    // A gcd of 1 means the terms are already lowest, so the two long divisions are skipped.
    if (g.limbs.size() == 1 && g.limbs[0] == 1) return;
    num = num.quotient(g);
    den = den.quotient(g);
}

template <class Int, std::size_t autoReduceLimbs>
std::string BasicBigFraction<Int, autoReduceLimbs>::toDecimalString(std::int32_t digits) const {
    if (den.isZero()) return "0.0";
    const std::int32_t n = digits < 1 ? 1 : digits;
    // Takes one digit more than asked for, truncated toward zero, to round from. For 1/8 with 2
    // digits this gives 1000/8 = 125, then (125+5)/10 = 13.
    Int s = num.multiplyPow10(n + 1).quotient(den);
    const bool negative = s.isNegative();
    s = s.abs().add(Int(5)).divideSmall(10);  // round half away from zero at the n-th digit
    std::string text = s.toString();
    const std::size_t width = static_cast<std::size_t>(n);
    // Pads so at least one digit stays before the point: "13" becomes "013", giving "0.13".
    if (width >= text.size()) text.insert(0, width + 1 - text.size(), '0');
    const std::size_t split = text.size() - width;
    std::size_t fracEnd = text.size();
    while (fracEnd - split > 1 && text[fracEnd - 1] == '0') --fracEnd;
    std::string out;
    out.reserve(fracEnd + 2);
    if (negative) out.push_back('-');
    out.append(text, 0, split);
    out.push_back('.');
    out.append(text, split, fracEnd - split);
    return out;
}

template <class Int, std::size_t autoReduceLimbs>
template <bool negateRight>
BasicBigFraction<Int, autoReduceLimbs> BasicBigFraction<Int, autoReduceLimbs>::addOrSubtract(
    const BasicBigFraction& a, const BasicBigFraction& b) {
    // The N : 0 = N flag carries into the result if either operand had it.
    const bool trigger = a.zeroDivTrigger || b.zeroDivTrigger;
    auto combine = [](const Int& x, const Int& y) { return negateRight ? x.subtract(y) : x.add(y); };
    // Equal denominators skip the three cross products. Otherwise the result has den a × den b,
    // unreduced unless autoReduces applies.
    if (a.den.compareMagnitude(b.den) == 0 && a.den.sign == b.den.sign) {
        return BasicBigFraction(combine(a.num, b.num), a.den, trigger);
    }
    return BasicBigFraction(combine(a.num.multiply(b.den), b.num.multiply(a.den)), a.den.multiply(b.den),
                            trigger);
}

template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs> BasicBigFraction<Int, autoReduceLimbs>::add(const BasicBigFraction& a,
                                                                                   const BasicBigFraction& b) {
    return addOrSubtract<false>(a, b);
}

template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs> BasicBigFraction<Int, autoReduceLimbs>::subtract(
    const BasicBigFraction& a, const BasicBigFraction& b) {
    return addOrSubtract<true>(a, b);
}

template <class Int, std::size_t autoReduceLimbs>
BasicBigFraction<Int, autoReduceLimbs> BasicBigFraction<Int, autoReduceLimbs>::multiply(
    const BasicBigFraction& a, const BasicBigFraction& b) {
    // The product is left unreduced: 2/3 × 3/4 gives 6/12.
    return BasicBigFraction(a.num.multiply(b.num), a.den.multiply(b.den), a.zeroDivTrigger || b.zeroDivTrigger);
}

// These match the extern declarations in the header, so the template bodies are compiled only
// here.
template class BasicBigFraction<BigInt, 0>;
template class BasicBigFraction<BigIntOm, 140>;

// Turns " 1 234,5" into "1234.5".
std::string cleanDecimalText(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (isNumberSpace(c)) continue;
        s.push_back(c == ',' ? '.' : c);
    }
    return s;
}

// A negative scale counts as 0. For "-1,25" at scale 3, the integer part "1" and the fraction "25"
// padded to "250" give -1250.
BigInt parseScaledDecimal(std::string_view text, std::int32_t scale) {
    const std::size_t width = scale < 0 ? 0 : static_cast<std::size_t>(scale);
    const std::string s = cleanDecimalText(text);
    if (s.empty()) return BigInt();
    bool negative = false;
    std::size_t pos = 0;
    if (s[0] == '-') {
        negative = true;
        pos = 1;
    } else if (s[0] == '+') {
        pos = 1;
    }
    // Only the first point after the sign splits the text; a later point falls in the fractional
    // part as a stray character.
    const std::size_t point = s.find('.', pos);
    std::string_view body(s);
    std::string_view intText = point == std::string::npos ? body.substr(pos) : body.substr(pos, point - pos);
    std::string_view fracText = point == std::string::npos ? std::string_view() : body.substr(point + 1);
    // Digits past the scale are cut, not rounded, so "0.1239" at scale 3 gives 123.
    if (fracText.size() > width) fracText = fracText.substr(0, width);

    std::string digits;
    digits.reserve(intText.size() + width);
    for (char c : intText) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    // Stray characters in the fractional part are dropped after it was cut to `scale` characters.
    for (char c : fracText) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    digits.append(width - fracText.size(), '0');
    // A text with no digits at all, such as "-", gives zero.
    if (digits.empty()) return BigInt();
    BigInt value = BigInt::fromString(digits);
    if (negative) value = value.negated();
    return value;
}

double toDouble(const BigInt& numerator, const BigInt& denominator) {
    if (denominator.isZero()) return std::numeric_limits<double>::quiet_NaN();
    if (numerator.isZero()) return 0.0;
    // Each term's three leading limbs, the top one weighing 1.
    const double ratio =
        leadingValue(numerator, numerator.limbs.size()) / leadingValue(denominator, denominator.limbs.size());
    // The difference in length counts limbs, each worth 10^9.
    const auto shift = static_cast<double>(numerator.limbs.size()) - static_cast<double>(denominator.limbs.size());
    // In two halves, so that a power past the doubles' range does not overflow on its own
    // when the ratio brings the value back within it.
    const double half = std::trunc(shift / 2.0);
    // With a shift of 35 limbs, 1e9^35 = 1e315 overflows on its own. A ratio near 1e-9 times
    // 1e153, then times 1e162, stays finite at about 1e306.
    const double magnitude = ratio * std::pow(1e9, half) * std::pow(1e9, shift - half);
    // The result is negative when exactly one of the two terms is negative.
    return numerator.isNegative() != denominator.isNegative() ? -magnitude : magnitude;
}

}  // namespace veltrano
