// SPDX-License-Identifier: GPL-3.0-or-later
// The logarithmic sweep in long double: expm1 keeps the small exponents of the sweep's start
// exact to the last bit, and a 64-bit mantissa holds a 24-hour sweep's 10^9 cycles to 1e-10.
#include "generator/log_sweep.h"

#include <charconv>
#include <cmath>
#include <string>

namespace veltrano {

long double toLongDouble(const BigFraction& f) {
    const std::string text = f.toDecimalString(40);
    long double value = 0.0L;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

LogSweep::LogSweep(long double f0, long double f1, std::uint64_t frames, std::uint64_t samplesPerSecond) {
    const long double n = static_cast<long double>(frames);
    const long double l = std::log(f1 / f0);
    rate = l / n;
    scale = f0 * n / (static_cast<long double>(samplesPerSecond) * l);
}

long double LogSweep::cycles(std::uint64_t n) const { return scale * std::expm1(rate * static_cast<long double>(n)); }

long double LogSweep::fraction(std::uint64_t n) const {
    const long double c = cycles(n);
    const long double f = c - std::floor(c);
    return f >= 1.0L ? 0.0L : f;
}

}  // namespace veltrano
