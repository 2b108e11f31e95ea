// SPDX-License-Identifier: GPL-3.0-or-later
// The logarithmic sweep's closed form: from f0 to f1 over N frames at rate R, the phase at
// frame n is phi(n) = f0 N / (R L) (exp(L n / N) - 1) cycles with L = ln(f1 / f0), evaluated
// afresh for every n in extended precision, so nothing accumulates and seeking equals playing.
#pragma once

#include <cstdint>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The value of a fraction in long double (from 40 decimals, read without the locale).
long double toLongDouble(const BigFraction& f);

struct LogSweep {
    // f0 and f1 above zero and different; frames above zero.
    LogSweep(long double f0, long double f1, std::uint64_t frames, std::uint64_t rate);
    // phi(n) = scale expm1(rate n): the cycles at frame n, whole ones included.
    long double scale = 0.0L;
    long double rate = 0.0L;
    long double cycles(std::uint64_t n) const;
    // The same without its whole cycles, in [0, 1).
    long double fraction(std::uint64_t n) const;
};

}  // namespace veltrano
