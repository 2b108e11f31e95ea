// SPDX-License-Identifier: GPL-3.0-or-later
// The waveforms' Fourier sums computed from exact integer phases, independently of the
// generator: what the rendered files are compared with, sample by sample.
#pragma once

#include <cmath>
#include <cstdint>

namespace veltrano::test {

// A tone p/q Hz at `rate`, seen through a ratio a/b: harmonic k's phase is the exact integer
// (k a p n mod b q R) / (b q R), and it sounds while 2 k a p < b q R.
struct ExactTone {
    std::int64_t p, q, a = 1, b = 1;
};

enum class Shape { Sine, Square, Sawtooth, Triangle };

__extension__ typedef __int128 Wide;

// The Fourier sums as written in the README, times their scale (square and sawtooth pi/4),
// from exact phases, in long double.
inline long double seriesAt(Shape shape, const ExactTone& t, std::int64_t rate, std::int64_t n) {
    const long double pi = 3.14159265358979323846264338327950288L;
    const Wide m = static_cast<Wide>(t.b) * t.q * rate;
    const auto sine = [&](std::int64_t k) {
        const Wide turns = static_cast<Wide>(k) * t.a * t.p % m * n % m;
        return std::sin(2.0L * pi * static_cast<long double>(turns) / static_cast<long double>(m));
    };
    if (shape == Shape::Sine) return sine(1);
    long double sum = 0.0L;
    for (std::int64_t k = 1; static_cast<Wide>(2) * k * t.a * t.p < m; ++k) {
        switch (shape) {
            case Shape::Square:
                if (k % 2 == 1) sum += 4.0L / pi * sine(k) / static_cast<long double>(k);
                break;
            case Shape::Sawtooth: sum += 2.0L / pi * (k % 2 == 1 ? 1 : -1) * sine(k) / static_cast<long double>(k); break;
            case Shape::Triangle:
                if (k % 2 == 1) sum += 8.0L / (pi * pi) * ((k - 1) / 2 % 2 == 0 ? 1 : -1) * sine(k) / static_cast<long double>(k * k);
                break;
            case Shape::Sine: break;
        }
    }
    return shape == Shape::Triangle ? sum : sum * pi / 4.0L;
}

// What a float holds of values up to full scale: a few roundings of 2^-24.
inline constexpr double kFloatTolerance = 3e-7;

}  // namespace veltrano::test
