// SPDX-License-Identifier: GPL-3.0-or-later
// Degrees, keyboard maps and the key table. A key's exact form is anchor * R(D) / R(Dref);
// its roots (2^(c/1200) and the like) are evaluated once per distinct exponent, since a scale
// repeating by 2/1 gives the same root part in every octave.
#include "tuning/scale.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/digit_bound.h"

#include "formula/root_power.h"

namespace veltrano {

namespace {

// Compares the stored numerator and denominator, not the values: 2/4 and 1/2 count as different
// unless both were reduced the same way.
bool sameFraction(const BigFraction& a, const BigFraction& b) { return a.num == b.num && a.den == b.den; }

// Rounds num/den (den > 0) to `decimals` decimals, half away from zero, as a reduced fraction.
BigFraction roundedToDecimals(const BigFraction& value, std::int32_t decimals) {
    const BigInt scale = BigInt(1).multiplyPow10(decimals);
    // |value| * 10^decimals rounded half up is floor((2 * |num| * 10^d + den) / (2 * den)). For
    // 1/4 to one decimal: (2 * 1 * 10 + 4) / (2 * 4) = 24 / 8 = 3, so 3/10.
    BigInt twice = value.num.abs().multiply(scale).multiplySmall(2).add(value.den);
    BigInt rounded = twice.quotient(value.den.multiplySmall(2));
    // The magnitude is rounded first and the sign is put back afterwards, so -1/4 becomes -3/10
    // and halves go away from zero.
    if (value.num.isNegative()) rounded.negate();
    return BigFraction::reduced(std::move(rounded), scale);
}

// The roots' values met so far, by base and exponent.
struct RootCache {
    struct Entry {
        std::uint32_t base;
        BigFraction exponent;
        BigFraction value;
    };
    // Searched linearly. The cache lives for a single key table or a single pitchValue call.
    std::vector<Entry> entries;

    // The returned reference stays valid only until a later call adds an entry, since push_back
    // may move the vector's storage.
    const BigFraction& value(const RootFactor& r) {
        for (const Entry& e : entries) {
            if (e.base == r.base && sameFraction(e.exponent, r.exponent)) return e.value;
        }
        // A miss evaluates base^exponent once through rootPower on base/1. Every later key with
        // the same base and exponent reuses that value.
        entries.push_back({r.base, r.exponent, rootPower(BigFraction(BigInt(r.base), BigInt(1)), r.exponent)});
        return entries.back().value;
    }
};

BigFraction evaluate(const Pitch& pitch, std::int32_t decimals, RootCache& cache) {
    // A rational pitch is returned exact and is never rounded.
    if (pitch.isRational()) return pitch.ratio;
    BigFraction product = pitch.ratio;
    for (const RootFactor& r : pitch.roots) product = BigFraction::multiply(product, cache.value(r));
    // Rounding happens once, on the whole product of the ratio and every root value, not on each
    // factor.
    return roundedToDecimals(product, decimals);
}

// About how many digits one power of the period adds to a key's fraction.
double periodDigits(const Scale& scale) {
    const Pitch p = scale.period();
    // For a 2/1 period of 1200 cents this gives 1 + 1 + 1200/3986 + 1, about 3.3 digits per
    // period.
    return static_cast<double>(p.ratio.num.digitCount() + p.ratio.den.digitCount()) + std::fabs(p.cents()) / 3986.0 + 1.0;
}

}  // namespace

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so the quotient steps down by one when there is a
    // remainder and the signs differ. floorDiv(-1, 12) gives 0 - 1 = -1, while floorDiv(-12, 12)
    // stays -1 with no step.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

Pitch Scale::period() const { return degrees.empty() ? Pitch() : degrees.back().pitch; }

// degrees holds r(1)..r(n), so r(i) is degrees[i - 1], and i = 0 is the unison.
Pitch Scale::step(std::size_t i) const { return i == 0 ? Pitch() : degrees[i - 1].pitch; }

Pitch Scale::degree(std::int64_t d) const {
    if (degrees.empty()) return Pitch();
    const auto n = static_cast<std::int64_t>(degrees.size());
    const std::int64_t q = floorDiv(d, n);
    // d - q * n always lies in 0..n-1. With n = 12 and d = -1, q = -1 and the index is 11, giving
    // r(11) * P^-1. With d = 12 it gives 1/1 * P.
    const Pitch r = step(static_cast<std::size_t>(d - q * n));
    return q == 0 ? r : r * period().power(q);
}

std::string Scale::degreeLabel(std::int64_t d) const {
    if (degrees.empty()) return "1/1";
    const auto n = static_cast<std::int64_t>(degrees.size());
    // Wrapped like degree(), the label carries no octave, so degrees 0 and 12 of a 12-note scale
    // share their label.
    const auto i = static_cast<std::size_t>(d - floorDiv(d, n) * n);
    if (i < noteNames.size() && !noteNames[i].empty()) return noteNames[i];
    return i == 0 ? std::string("1/1") : degrees[i - 1].text;
}

std::optional<std::int64_t> KeyboardMap::degreeOfKey(int key) const {
    if (key < firstKey || key > lastKey) return std::nullopt;
    const std::int64_t i = key - middleKey;
    // A size of 0 is the linear map: the offset from middleKey is the degree itself.
    if (size == 0) return i;
    const std::int64_t q = floorDiv(i, size);
    const auto position = static_cast<std::size_t>(i - q * size);
    // A position past the end of entries counts as unmapped, just like an "x" entry.
    if (position >= entries.size() || !entries[position]) return std::nullopt;
    // With size 12, middleKey 60 and key 58: i = -2, q = -1, position 10, so the degree is
    // entries[10] - octaveDegree.
    return *entries[position] + q * octaveDegree;
}

TuningAnchor defaultAnchor(const Scale& scale, const std::optional<BigFraction>& frequency) {
    if (scale.reference) {
        const ScaleReference& r = *scale.reference;
        const auto n = static_cast<std::int64_t>(scale.size());
        // With n = 12, octave 4 and index 9, the degree is (4 - 4) * 12 + 9 = 9. A given frequency
        // replaces the reference's frequency but keeps its degree.
        return {(r.octave - 4) * n + r.index, Pitch::fromRatio(frequency ? *frequency : r.frequency)};
    }
    // Nine twelfths of an octave below La4 are applied as an exact root whatever the scale's size,
    // so degree 0 is set without rounding.
    return {0, Pitch::fromRatio(frequency ? *frequency : kDefaultLa4) * Pitch::root(2, -9, 12)};
}

std::optional<std::vector<TunedKey>> tuneKeys(const Scale& scale, const KeyboardMap* map,
                                              const std::optional<BigFraction>& frequency, std::string& refusal,
                                              TuningAnchor* anchor) {
    // Only mapAnchor can fail, and it leaves its reason in refusal. defaultAnchor always gives an
    // anchor.
    std::optional<TuningAnchor> a =
        map != nullptr ? mapAnchor(scale, *map, frequency, refusal) : std::optional(defaultAnchor(scale, frequency));
    if (!a) return std::nullopt;
    // A map may send a key a million periods away: its fraction would have millions of digits.
    const double perPeriod = periodDigits(scale);
    // Clamped to 1 so that floorDiv never divides by zero for a scale with no notes.
    const auto n = static_cast<std::int64_t>(std::max<std::size_t>(scale.size(), 1));
    // Counts whole periods away from degree 0 times the digits per period. Degree 1200 on a
    // 12-note 2/1 scale gives 100 * 3.3, about 330 digits.
    const auto reach = [&](std::int64_t d) { return std::fabs(static_cast<double>(floorDiv(d, n))) * perPeriod; };
    // The anchor's degree is checked too, because keyTable raises the period to its power when it
    // inverts R(anchor.degree).
    if (reach(a->degree) > kMaxIntermediateDigits) {
        refusal = "Il riferimento è al grado " + std::to_string(a->degree) + ": troppo lontano dal grado 0";
        return std::nullopt;
    }
    // Every key is checked before any is computed, so the table is either complete or refused as a
    // whole.
    for (int k = 0; k < kKeyCount; ++k) {
        const std::optional<std::int64_t> d =
            map != nullptr ? map->degreeOfKey(k) : std::optional<std::int64_t>(k - kDefaultMiddleKey);
        if (d && reach(*d) > kMaxIntermediateDigits) {
            refusal = "Il tasto " + std::to_string(k) + " suona il grado " + std::to_string(*d) +
                      ": troppo lontano dal grado 0 (oltre " + std::to_string(kMaxIntermediateDigits) + " cifre)";
            return std::nullopt;
        }
    }
    // The anchor is written only on success.
    if (anchor != nullptr) *anchor = *a;
    return keyTable(scale, map, *a);
}

std::string scaleSummary(const Scale& scale, const std::string& name) {
    const std::string period = scale.degrees.empty() ? std::string("1/1") : scale.degrees.back().text;
    return "Scala: " + name + " · " + std::to_string(scale.size()) + " note · periodo " + period;
}

KeyboardMap linearMap(const Scale& scale, const TuningAnchor& anchor) {
    KeyboardMap map;
    map.size = 0;
    map.middleKey = kDefaultMiddleKey;
    const std::int64_t key = kDefaultMiddleKey + anchor.degree;
    // The map stores a plain fraction, so the anchor's own key is used only when it is on the
    // keyboard and its frequency is rational.
    if (key >= 0 && key < kKeyCount && anchor.frequency.isRational()) {
        map.referenceKey = static_cast<int>(key);
        map.referenceFrequency = anchor.frequency.ratio;
    } else {
        map.referenceKey = kDefaultMiddleKey;
        // Otherwise key 60 carries degree 0's frequency, anchor / R(anchor.degree), rounded by
        // pitchValue when it holds roots.
        map.referenceFrequency = pitchValue(anchor.frequency * scale.degree(anchor.degree).inverse());
    }
    // degreeOfKey returns before using octaveDegree when size is 0.
    map.octaveDegree = static_cast<std::int64_t>(scale.size());
    return map;
}

std::optional<TuningAnchor> mapAnchor(const Scale& scale, const KeyboardMap& map,
                                      const std::optional<BigFraction>& frequency, std::string& refusal) {
    (void)scale;
    // The reference key names a pitch even outside first..last: only its degree counts.
    KeyboardMap whole = map;
    // Narrowing first..last to the reference key lets it pass the range check even outside the
    // map's playing range. An unmapped entry still refuses it.
    whole.firstKey = map.referenceKey;
    whole.lastKey = map.referenceKey;
    const std::optional<std::int64_t> d = whole.degreeOfKey(map.referenceKey);
    if (!d) {
        refusal = "Il tasto di riferimento " + std::to_string(map.referenceKey) + " non è mappato";
        return std::nullopt;
    }
    return TuningAnchor{*d, Pitch::fromRatio(frequency ? *frequency : map.referenceFrequency)};
}

std::vector<TunedKey> keyTable(const Scale& scale, const KeyboardMap* map, const TuningAnchor& anchor) {
    // base is degree 0's frequency. With the default anchor on degree 0, base is the anchor's
    // frequency itself.
    const Pitch base = anchor.frequency * scale.degree(anchor.degree).inverse();
    // A single cache for all 128 keys means that roots repeating every octave are evaluated once.
    RootCache cache;
    // Keys that are unmapped keep their default values: mapped false and degree 0.
    std::vector<TunedKey> keys(kKeyCount);
    for (int k = 0; k < kKeyCount; ++k) {
        TunedKey& key = keys[static_cast<std::size_t>(k)];
        key.key = k;
        const std::optional<std::int64_t> d =
            map != nullptr ? map->degreeOfKey(k) : std::optional<std::int64_t>(k - kDefaultMiddleKey);
        if (!d) continue;
        key.mapped = true;
        key.degree = *d;
        key.frequency.exact = base * scale.degree(*d);
        // rational follows the exact form. value is exact when rational, and otherwise rounded to
        // kKeyDecimals decimals.
        key.frequency.rational = key.frequency.exact.isRational();
        key.frequency.value = evaluate(key.frequency.exact, kKeyDecimals, cache);
    }
    return keys;
}

BigFraction pitchValue(const Pitch& pitch, std::int32_t decimals) {
    RootCache cache;
    return evaluate(pitch, decimals, cache);
}

}  // namespace veltrano
