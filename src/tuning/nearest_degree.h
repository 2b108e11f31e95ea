// SPDX-License-Identifier: GPL-3.0-or-later
// A measured frequency against a scale: the nearest degree and its distance in cents, as the
// live reading and `measure --scale` name it; and the beat rates of a key's intervals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tuning/scale.h"

namespace veltrano {

// The scale's degrees in cents, laid out once, so that a reading costs one pass over n steps.
struct DegreeLocator {
    std::vector<double> stepCents;  // r(0) .. r(n-1)
    double periodCents = 1200.0;
    double degreeZeroCents = 0.0;   // degree 0's frequency, in cents above 1 Hz
    std::vector<std::string> labels;  // what each step is called: "3/2", "Sol"
    // The steps brought into one period [0, c_P), in ascending order, for a search of log n
    // steps: each with its step and the periods it was moved down by.
    struct Folded {
        double cents;
        std::size_t step;
        double periodsDown;
    };
    std::vector<Folded> folded;

    static DegreeLocator of(const Scale& scale, const TuningAnchor& anchor);
};

struct DegreeReading {
    std::int64_t degree = 0;  // D
    std::size_t step = 0;     // D mod n: "grado 7"
    std::string label;        // "3/2"
    double cents = 0.0;       // the frequency's distance above the degree
};

// Empty unless `hz` is finite and positive.
std::optional<DegreeReading> nearestDegree(const DegreeLocator& locator, double hz);

// "grado 7 (3/2) +0.2720 cent", the cents to `decimals` decimals.
std::string degreeReadingText(const DegreeReading& reading, int decimals);

// The beats of key `key` against the mapped key nearest each pure interval above it.
struct IntervalBeat {
    std::string name;  // "quinta"
    int p = 3;
    int q = 2;
    int partnerKey = -1;   // -1: no mapped key above
    BigFraction rate;      // |q f2 - p f1| in Hz
    bool exact = false;    // both keys rational: the rate is exact
};

std::vector<IntervalBeat> intervalBeats(const std::vector<TunedKey>& keys, int key);

}  // namespace veltrano
