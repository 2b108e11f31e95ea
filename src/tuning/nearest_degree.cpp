// SPDX-License-Identifier: GPL-3.0-or-later
// The nearest degree: x, the frequency's cents above degree 0, lies nearest r(i) * P^q for
// q = round((x - c_i) / c_P), tried for every step i, since pitches need not ascend.
#include "tuning/nearest_degree.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"

namespace veltrano {

namespace {

// A period this small or smaller does not repeat the scale upward.
constexpr double kLeastPeriodCents = 1e-9;

// x brought into one period, the folded step nearest it on either side (across the
// period's ends too): x = c_i + q c_P + cents.
DegreeReading nearestFolded(const DegreeLocator& l, double x) {
    // x is split into `periods` whole periods plus y in [0, period): with a 1200-cent period and x
    // = -100, periods is -1 and y is 1100, so a pitch below degree 0 searches the same folded
    // list.
    const double period = l.periodCents;
    const double periods = std::floor(x / period);
    const double y = x - periods * period;
    const auto above = std::lower_bound(l.folded.begin(), l.folded.end(), y,
                                        [](const DegreeLocator::Folded& f, double v) { return f.cents < v; });
    // Candidates: the step at or above y (or the first, one period up), the one below (or the
    // last, one period down).
    const DegreeLocator::Folded& up = above == l.folded.end() ? l.folded.front() : *above;
    const double upShift = above == l.folded.end() ? 1.0 : 0.0;
    const DegreeLocator::Folded& down = above == l.folded.begin() ? l.folded.back() : *(above - 1);
    const double downShift = above == l.folded.begin() ? -1.0 : 0.0;
    const double upDistance = up.cents + upShift * period - y;
    const double downDistance = y - (down.cents + downShift * period);
    // The comparison is strict, so a tie goes to the step below.
    const bool takeUp = upDistance < downDistance;
    const DegreeLocator::Folded& f = takeUp ? up : down;
    // The chosen step sits shift periods from this period, and its folded cents are its own cents
    // less periodsDown periods, so q counts periods from the step's own cents. For a step of 1300
    // cents in a 1200-cent period (folded to 100, periodsDown 1) and x = 1310: periods 1, y 110,
    // the step below wins, q = 1 + 0 - 1 = 0 and cents = 1310 - 1300 = 10.
    const double q = periods + (takeUp ? upShift : downShift) - f.periodsDown;
    DegreeReading r;
    const auto n = static_cast<std::int64_t>(l.stepCents.size());
    r.degree = static_cast<std::int64_t>(q) * n + static_cast<std::int64_t>(f.step);
    r.step = f.step;
    r.label = l.labels[f.step];
    r.cents = x - l.stepCents[f.step] - q * period;
    return r;
}

}  // namespace

DegreeLocator DegreeLocator::of(const Scale& scale, const TuningAnchor& anchor) {
    DegreeLocator l;
    // An empty scale is still read as one step, so the locator has at least one step and label,
    // and a non-empty folded list whenever the period repeats.
    const std::size_t n = scale.size() == 0 ? 1 : scale.size();
    for (std::size_t i = 0; i < n; ++i) {
        l.stepCents.push_back(scale.step(i).cents());
        l.labels.push_back(scale.degreeLabel(static_cast<std::int64_t>(i)));
    }
    l.periodCents = scale.period().cents();
    // The anchor's frequency divided by its degree's pitch is degree 0's frequency.
    l.degreeZeroCents = (anchor.frequency * scale.degree(anchor.degree).inverse()).cents();
    if (l.periodCents > kLeastPeriodCents) {
        for (std::size_t i = 0; i < l.stepCents.size(); ++i) {
            // floor rather than truncation, so a step below 1/1 folds up as well: -100 cents in a
            // 1200-cent period gives down = -1 and folded cents 1100.
            const double down = std::floor(l.stepCents[i] / l.periodCents);
            l.folded.push_back({l.stepCents[i] - down * l.periodCents, i, down});
        }
        std::sort(l.folded.begin(), l.folded.end(), [](const Folded& a, const Folded& b) { return a.cents < b.cents; });
    }
    return l;
}

std::optional<DegreeReading> nearestDegree(const DegreeLocator& locator, double hz) {
    if (!(hz > 0.0) || !std::isfinite(hz)) return std::nullopt;
    // 1200 log2 hz is the frequency's cents above 1 Hz; taking off degree 0's cents leaves x
    // measured from degree 0.
    const double x = 1200.0 * std::log2(hz) - locator.degreeZeroCents;
    if (!locator.folded.empty()) return nearestFolded(locator, x);
    // A period of 1/1 or below does not repeat upward: only its own steps count.
    const bool repeats = locator.periodCents > kLeastPeriodCents;
    const auto n = static_cast<std::int64_t>(locator.stepCents.size());
    DegreeReading best;
    double bestDistance = INFINITY;
    for (std::int64_t i = 0; i < n; ++i) {
        const double c = locator.stepCents[static_cast<std::size_t>(i)];
        // Without a repeating period q stays 0, so only the n steps themselves are candidates.
        const double q = repeats ? std::round((x - c) / locator.periodCents) : 0.0;
        const double cents = x - c - q * (repeats ? locator.periodCents : 0.0);
        // The comparison is strict, so the earliest step keeps a tie.
        if (std::fabs(cents) < bestDistance) {
            bestDistance = std::fabs(cents);
            best.degree = static_cast<std::int64_t>(q) * n + i;
            best.step = static_cast<std::size_t>(i);
            best.label = locator.labels[static_cast<std::size_t>(i)];
            best.cents = cents;
        }
    }
    return best;
}

std::string degreeReadingText(const DegreeReading& reading, int decimals) {
    return "grado " + std::to_string(reading.step) + " (" + reading.label + ") " + signedFixedText(reading.cents, decimals) +
           " cent";
}

std::vector<IntervalBeat> intervalBeats(const std::vector<TunedKey>& keys, int key) {
    struct Pure {
        const char* name;
        int p;
        int q;
    };
    static constexpr Pure kIntervals[] = {{"terza minore", 6, 5}, {"terza maggiore", 5, 4}, {"quarta", 4, 3}, {"quinta", 3, 2}};
    std::vector<IntervalBeat> beats;
    // An out-of-range or unmapped key gives no beats; otherwise there is one entry per pure
    // interval, in kIntervals' order.
    if (key < 0 || key >= static_cast<int>(keys.size()) || !keys[static_cast<std::size_t>(key)].mapped) return beats;
    const KeyFrequency& f1 = keys[static_cast<std::size_t>(key)].frequency;
    const double c1 = f1.exact.cents();
    for (const Pure& interval : kIntervals) {
        IntervalBeat b;
        b.name = interval.name;
        b.p = interval.p;
        b.q = interval.q;
        const double target = c1 + 1200.0 * std::log2(static_cast<double>(interval.p) / interval.q);
        double bestDistance = INFINITY;
        // Only keys after `key` in the list can be partners; partnerKey stays -1 when none of them
        // is mapped.
        for (std::size_t k = static_cast<std::size_t>(key) + 1; k < keys.size(); ++k) {
            if (!keys[k].mapped) continue;
            const double distance = std::fabs(keys[k].frequency.exact.cents() - target);
            if (distance < bestDistance) {
                bestDistance = distance;
                b.partnerKey = static_cast<int>(k);
            }
        }
        if (b.partnerKey >= 0) {
            const KeyFrequency& f2 = keys[static_cast<std::size_t>(b.partnerKey)].frequency;
            // Partial p of f1 and partial q of f2 nearly coincide, and their difference is the
            // beat, taken exactly from the keys' fractions: for f1 = 200, f2 = 301 and a fifth, 2
            // * 301 - 3 * 200 = 2 Hz.
            BigFraction difference = BigFraction::subtract(
                BigFraction::multiply(f2.value, BigFraction(BigInt(interval.q), BigInt(1))),
                BigFraction::multiply(f1.value, BigFraction(BigInt(interval.p), BigInt(1))));
            difference.reduce();
            // The sign is dropped on the numerator, so the rate is a size whichever partial is
            // higher.
            difference.num = difference.num.abs();
            b.rate = difference;
            b.exact = f1.rational && f2.rational;
        }
        beats.push_back(std::move(b));
    }
    return beats;
}

}  // namespace veltrano
