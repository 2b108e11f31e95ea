// SPDX-License-Identifier: GPL-3.0-or-later
// Exact pitch arithmetic: fractions multiply, root exponents add per base and their whole
// parts move into the fraction, so that equal pitches have one form.
#include "tuning/pitch.h"

#include "formula/root_power.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace veltrano {

namespace {

// floor(num/den) for den > 0, and the remainder in [0, den).
void floorDivide(const BigInt& num, const BigInt& den, BigInt& whole, BigInt& rest) {
    // divMod truncates toward zero, so a negative remainder is raised by one den and the quotient
    // lowered: -7 / 3 gives -2 rest -1, which becomes -3 rest 2.
    num.divMod(den, whole, rest);  // truncates toward zero
    if (rest.isNegative()) {
        whole = whole.subtract(BigInt(1));
        rest = rest.add(den);
    }
}

// Moves the whole part of every exponent into the fraction and drops the roots that vanish.
void normalize(Pitch& p) {
    std::vector<RootFactor> kept;
    for (RootFactor& r : p.roots) {
        BigInt whole;
        BigInt rest;
        // 2^(5/4) gives whole 1 and rest 1/4, so a 2 moves into the ratio; 2^(-1/4) gives whole -1
        // and rest 3/4, leaving ratio 1/2 and 2^(3/4).
        floorDivide(r.exponent.num, r.exponent.den, whole, rest);
        if (!whole.isZero()) {
            // Whole exponents here are small: the readers bound the cents they come from.
            const std::int64_t w = std::stoll(whole.toString());
            p.ratio = BigFraction::multiply(p.ratio, fractionPower(BigFraction(BigInt(r.base), BigInt(1)), w));
            p.ratio.reduce();
        }
        // An exponent with no fractional rest leaves no root behind.
        if (rest.isZero()) continue;
        kept.push_back({r.base, BigFraction::reduced(rest, r.exponent.den)});
    }
    // Roots keep their input order, so a list sorted by base stays sorted.
    p.roots = std::move(kept);
}

BigInt integerPower(const BigInt& base, std::uint64_t n) {
    // Square-and-multiply: for n = 5 (binary 101) result takes base and base^4, and the last
    // squaring is skipped once n reaches 0.
    BigInt result(1);
    BigInt square = base;
    while (n > 0) {
        if (n & 1) result = result.multiply(square);
        n >>= 1;
        if (n > 0) square = square.multiply(square);
    }
    return result;
}

// Whether d (> 0) divides a power of ten: the fraction's decimals end.
bool terminates(BigInt d) {
    // Strips factors of 2, then of 5; what remains is 1 only when d had no other prime: 40 leaves
    // 1, 12 leaves 3.
    for (const std::uint64_t p : {2u, 5u}) {
        for (;;) {
            BigInt q;
            BigInt r;
            d.divMod(BigInt(p), q, r);
            if (!r.isZero()) break;
            d = q;
        }
    }
    return d == BigInt(1);
}

bool isPowerOfTwo(BigInt n) {
    while (!(n == BigInt(1))) {
        BigInt q;
        BigInt r;
        n.divMod(BigInt(2), q, r);
        if (!r.isZero()) return false;
        n = q;
    }
    return true;
}

// The cents of a pitch that is 2^k times a root of 2, exactly: 1200 (k + e).
std::optional<BigFraction> exactCents(const Pitch& p) {
    if (!isPowerOfTwo(p.ratio.num) || !isPowerOfTwo(p.ratio.den)) return std::nullopt;
    if (p.roots.size() > 1 || (p.roots.size() == 1 && p.roots[0].base != 2)) return std::nullopt;
    // Both parts are powers of two, so logTwo's near-whole result is rounded to the exact octave
    // count: 4/1 gives 2400 cents.
    const double octaves = logTwo(p.ratio.num) - logTwo(p.ratio.den);
    BigFraction cents(BigInt(static_cast<std::int64_t>(std::llround(octaves * 1200.0))), BigInt(1));
    // A root 2^e adds 1200 e: fromCents(100) holds 2^(1/12), so the cents come out as exactly 100.
    if (!p.roots.empty()) cents = BigFraction::add(cents, BigFraction::multiply(p.roots[0].exponent, BigFraction(BigInt(1200), BigInt(1))));
    cents.reduce();
    return cents;
}

}  // namespace

std::string centsDecimalText(const Pitch& pitch, std::int32_t decimals) {
    BigFraction cents;
    std::int32_t shown = decimals;
    if (const std::optional<BigFraction> exact = exactCents(pitch)) {
        cents = *exact;
        // A terminating denominator is 2^a 5^b, and four times its digit count is at least a and
        // b, so every decimal of the exact cents is shown.
        if (terminates(cents.den)) shown = static_cast<std::int32_t>(cents.den.digitCount()) * 4;  // 1/2^k needs k digits
    } else {
        // 1200 / ln 2 * (ln ratio + sum e ln base), a little past the decimals shown.
        const std::int32_t digits = decimals + 20;
        // ln of the ratio's numerator less ln of its denominator, plus each root's e ln base, all
        // worked to `digits` decimals; dividing by ln 2 then turns the sum into octaves.
        BigFraction sum = BigFraction::subtract(naturalLog(BigFraction(pitch.ratio.num, BigInt(1)), digits),
                                                naturalLog(BigFraction(pitch.ratio.den, BigInt(1)), digits));
        for (const RootFactor& r : pitch.roots) {
            sum = BigFraction::add(sum, BigFraction::multiply(r.exponent, naturalLog(BigFraction(BigInt(r.base), BigInt(1)), digits)));
        }
        cents = fractionQuotient(BigFraction::multiply(sum, BigFraction(BigInt(1200), BigInt(1))),
                                 naturalLog(BigFraction(BigInt(2), BigInt(1)), digits));
    }
    std::string text = cents.toDecimalString(shown);
    // A .scl pitch line without a period is read as a ratio, so a whole cents value gets ".0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

BigFraction fractionPower(const BigFraction& a, std::int64_t n) {
    // The magnitude is taken in unsigned arithmetic, so negating n = INT64_MIN does not overflow.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    BigInt num = integerPower(a.num, magnitude);
    BigInt den = integerPower(a.den, magnitude);
    if (n < 0) std::swap(num, den);
    // After the swap a negative base's sign can sit in the denominator; moving it to the numerator
    // keeps den positive: (-2/3)^-1 becomes -3/2.
    if (den.isNegative()) {
        num.negate();
        den.negate();
    }
    // Powers of a reduced fraction are reduced.
    return BigFraction(std::move(num), std::move(den));
}

BigFraction fractionQuotient(const BigFraction& a, const BigFraction& b) {
    BigInt num = a.num.multiply(b.den);
    BigInt den = a.den.multiply(b.num);
    if (den.isNegative()) {
        num.negate();
        den.negate();
    }
    return BigFraction::reduced(std::move(num), std::move(den));
}

int compareFractions(const BigFraction& a, const BigFraction& b) {
    // Cross-multiplication gives the sign of a - b as long as both denominators are positive.
    if (a.den == b.den) return a.num.compare(b.num);
    return a.num.multiply(b.den).compare(b.num.multiply(a.den));
}

double logTwo(const BigInt& n) {
    const std::string digits = n.abs().toString();
    constexpr std::size_t kLead = 17;
    // Up to 17 digits the value converts directly; a longer one uses its leading 17 digits and
    // adds log2 10 per dropped digit: 10^20 (21 digits) gives log2(10^16) + 4 log2 10 = 20 log2
    // 10.
    if (digits.size() <= kLead) return std::log2(std::stod(digits));
    const double lead = std::stod(digits.substr(0, kLead));
    return std::log2(lead) + static_cast<double>(digits.size() - kLead) * std::log2(10.0);
}

Pitch Pitch::fromRatio(const BigFraction& ratio) {
    Pitch p;
    p.ratio = BigFraction::reduced(ratio.num, ratio.den);
    return p;
}

Pitch Pitch::fromCents(const BigFraction& cents) {
    Pitch p;
    // The exponent is cents / 1200 and normalize moves whole octaves out: 2400 cents gives ratio
    // 4/1 and no roots, 1900 gives 2/1 times 2^(7/12).
    p.roots.push_back({2, BigFraction::reduced(cents.num, cents.den.multiplySmall(1200))});
    normalize(p);
    return p;
}

Pitch Pitch::root(std::uint32_t base, std::int64_t num, std::int64_t den) {
    Pitch p;
    p.roots.push_back({base, BigFraction::reduced(BigInt(num), BigInt(den))});
    normalize(p);
    return p;
}

double Pitch::cents() const {
    double octaves = logTwo(ratio.num) - logTwo(ratio.den);
    for (const RootFactor& r : roots) octaves += std::log2(static_cast<double>(r.base)) * toDouble(r.exponent);
    return 1200.0 * octaves;
}

Pitch operator*(const Pitch& a, const Pitch& b) {
    Pitch p;
    p.ratio = BigFraction::multiply(a.ratio, b.ratio);
    p.ratio.reduce();
    // Merge the two sorted lists, adding exponents of a shared base.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.roots.size() || j < b.roots.size()) {
        if (j == b.roots.size() || (i < a.roots.size() && a.roots[i].base < b.roots[j].base)) {
            p.roots.push_back(a.roots[i++]);
        } else if (i == a.roots.size() || b.roots[j].base < a.roots[i].base) {
            p.roots.push_back(b.roots[j++]);
        } else {
            RootFactor sum{a.roots[i].base, BigFraction::add(a.roots[i].exponent, b.roots[j].exponent)};
            // The summed exponent can reach 1 or more, or 0; normalize folds it: 2^(1/2) times
            // 2^(1/2) becomes ratio 2/1 with no root.
            sum.exponent.reduce();
            p.roots.push_back(std::move(sum));
            ++i;
            ++j;
        }
    }
    normalize(p);
    return p;
}

Pitch Pitch::power(std::int64_t n) const {
    Pitch p;
    p.ratio = fractionPower(ratio, n);
    for (const RootFactor& r : roots) {
        // Each exponent is scaled by n and refolded: (5^(1/4))^4 has exponent 1, leaving ratio
        // 5/1.
        p.roots.push_back({r.base, BigFraction::reduced(r.exponent.num.multiply(BigInt(n)), r.exponent.den)});
    }
    normalize(p);
    return p;
}

bool Pitch::operator==(const Pitch& other) const {
    // A field-by-field comparison suffices because normalized pitches have one form each.
    if (!(ratio.num == other.ratio.num && ratio.den == other.ratio.den) || roots.size() != other.roots.size()) return false;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (roots[i].base != other.roots[i].base || !(roots[i].exponent.num == other.roots[i].exponent.num) ||
            !(roots[i].exponent.den == other.roots[i].exponent.den)) {
            return false;
        }
    }
    return true;
}

}  // namespace veltrano
