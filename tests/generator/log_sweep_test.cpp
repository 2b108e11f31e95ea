// SPDX-License-Identifier: GPL-3.0-or-later
// The logarithmic sweep's closed form against MPFR at 256 bits: at any frame of a 24-hour
// sweep the phase is within 1e-9 cycle of phi(n) = f0 N / (R L) (exp(L n / N) - 1).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "generator/log_sweep.h"

namespace veltrano {
namespace {

// frac(phi(n)) in MPFR, for whole-number frequencies.
double referenceFraction(std::uint64_t f0, std::uint64_t f1, std::uint64_t frames, std::uint64_t rate, std::uint64_t n) {
    mpfr_t l, x, scale, t;
    for (mpfr_ptr v : {l, x, scale, t}) mpfr_init2(v, 256);
    mpfr_set_ui(l, f1, MPFR_RNDN);
    mpfr_div_ui(l, l, f0, MPFR_RNDN);
    mpfr_log(l, l, MPFR_RNDN);  // L
    mpfr_mul_ui(x, l, n, MPFR_RNDN);
    mpfr_div_ui(x, x, frames, MPFR_RNDN);
    mpfr_expm1(x, x, MPFR_RNDN);  // exp(L n / N) - 1
    mpfr_set_ui(scale, f0, MPFR_RNDN);
    mpfr_mul_ui(scale, scale, frames, MPFR_RNDN);
    mpfr_div_ui(scale, scale, rate, MPFR_RNDN);
    mpfr_div(scale, scale, l, MPFR_RNDN);
    mpfr_mul(x, x, scale, MPFR_RNDN);
    mpfr_floor(t, x);
    mpfr_sub(x, x, t, MPFR_RNDN);
    const double out = mpfr_get_d(x, MPFR_RNDN);
    for (mpfr_ptr v : {l, x, scale, t}) mpfr_clear(v);
    return out;
}

// The distance between two phases in cycles, across the wrap.
double cycleDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

TEST(LogSweep, WithinANanocycleOfTheClosedFormOverADay) {
    struct Case {
        std::uint64_t f0, f1, rate;
    };
    const Case cases[] = {{20, 20000, 48000}, {20000, 20, 48000}, {1000, 1001, 48000}, {20, 24000, 384000}};
    std::mt19937_64 random(20261214);
    for (const Case& c : cases) {
        const std::uint64_t frames = 24ULL * 3600 * c.rate;
        const LogSweep sweep(static_cast<long double>(c.f0), static_cast<long double>(c.f1), frames, c.rate);
        std::uniform_int_distribution<std::uint64_t> frame(0, frames);
        for (int i = 0; i < 3000; ++i) {
            // The ends and the first frames too, where the exponent is smallest.
            const std::uint64_t n = i == 0 ? frames : i < 10 ? static_cast<std::uint64_t>(i) : frame(random);
            const double expected = referenceFraction(c.f0, c.f1, frames, c.rate, n);
            const double got = static_cast<double>(sweep.fraction(n));
            ASSERT_LT(cycleDistance(got, expected), 1e-9)
                << c.f0 << " -> " << c.f1 << " Hz at " << c.rate << ", frame " << n << ": " << got << " vs " << expected;
        }
    }
}

}  // namespace
}  // namespace veltrano
