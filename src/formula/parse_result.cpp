// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion of the engine's value to its result: reduced decimal texts plus a magnitude
// approximation within 10^36 by continued fractions, so no 128-bit step can overflow.
#include "formula/parse_result.h"

#include <algorithm>
#include <utility>

#include "formula/engine_arithmetic.h"

namespace veltrano {

namespace {

const BigIntOm& bound128() {
    static const BigIntOm bound = BigIntOm(1).multiplyPow10(36);
    return bound;
}

bool withinBound(const BigIntOm& v) { return v.compareMagnitude(bound128()) <= 0; }

UInt128 toU128(const BigIntOm& v) { return u128FromDecimal(v.abs().toString()); }

}  // namespace

UInt128 u128FromDecimal(std::string_view digits) {
    UInt128 value = 0;
    for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

std::string u128ToDecimal(UInt128 value) {
    if (value == 0) return "0";
    std::string text;
    while (value != 0) {
        text.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

ParseResult zeroParseResult(bool zeroDivTrigger) {
    ParseResult r;
    r.zeroDivTrigger = zeroDivTrigger;
    return r;
}

ParseResult toParseResult(BigFractionOm x) {
    reduceFraction(x);
    ParseResult r;
    r.zeroDivTrigger = x.zeroDivTrigger;
    r.numText = x.num.toString();
    r.denText = x.den.toString();
    const BigIntOm p = x.num.abs();
    const BigIntOm& q = x.den;
    if (withinBound(p) && withinBound(q)) {
        r.value128 = Rational128{toU128(p), toU128(q)};
        return r;
    }
    // Convergents h/k of p/q; keep the last one whose parts both stay within the bound.
    BigIntOm h2(0), h1(1), k2(1), k1(0);
    BigIntOm a;
    BigIntOm rem;
    BigIntOm xv = p;
    BigIntOm yv = q;
    while (!yv.isZero()) {
        xv.divMod(yv, a, rem);
        BigIntOm h = a.multiply(h1).add(h2);
        BigIntOm k = a.multiply(k1).add(k2);
        if (!withinBound(h) || !withinBound(k)) break;
        h2 = std::move(h1);
        h1 = std::move(h);
        k2 = std::move(k1);
        k1 = std::move(k);
        xv = std::move(yv);
        yv = std::move(rem);
    }
    r.value128 = k1.isZero() ? Rational128{0, 1} : Rational128{toU128(h1), toU128(k1)};
    return r;
}

}  // namespace veltrano
