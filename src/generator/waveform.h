// SPDX-License-Identifier: GPL-3.0-or-later
// Band-limited waveforms as plain Fourier sums: harmonic k of a tone at angle theta is
// sin(k theta), taken from the tone's exact phase, and sounds only while k f < R/2, so
// nothing folds back. The sines of the harmonics come from sin and cos of theta by the
// Chebyshev recurrence, started afresh every sample.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bigmath/big_int.h"

namespace veltrano {

// "Forma d'onda": the sine is the plain tone; the others are scaled so that no partial sum
// leaves full scale (square and sawtooth by pi/4, the triangle as it is).
enum class Waveform : std::int32_t { Sine = 0, Square = 1, Sawtooth = 2, Triangle = 3 };

inline constexpr Waveform kWaveforms[] = {Waveform::Sine, Waveform::Square, Waveform::Sawtooth, Waveform::Triangle};

// The command line's and the sequence's names ("sinusoide", "quadra", "dente", "triangolo").
std::string_view waveformName(Waveform w);
std::optional<Waveform> waveformFromName(std::string_view name);

// A series stops at this harmonic even when more would fit under half the rate (tones below
// R / 32768, 1.46 Hz at 48 kHz): the per-sample cost stays bounded, and nothing aliases.
inline constexpr std::uint64_t kMaxHarmonic = 16384;

// The highest harmonic k with k x (ratioNum / ratioDen) x step / modulus < 1/2, that is
// k r f < R/2 for a counter stepping step / modulus cycles per sample; at most kMaxHarmonic,
// 0 when even the fundamental is at or above half the rate (or the step is 0).
std::uint64_t highestHarmonic(const BigInt& step, const BigInt& modulus, const BigInt& ratioNum,
                              const BigInt& ratioDen);
// The same from a rate in cycles per sample, read as a double (a binaural channel's).
std::uint64_t highestHarmonic(double cyclesPerSample);

// The waveform at angle theta, given s = sin theta and c = cos theta, with harmonics 1..highest.
// The sine ignores `highest` (it is the tone, warned of above half the rate, as always).
double waveformValue(Waveform w, double s, double c, std::uint64_t highest);

}  // namespace veltrano
