// SPDX-License-Identifier: GPL-3.0-or-later
// The scissor radar: approaches a decimal target with a fraction N/D by walking the
// numerator and the denominator alternately with shrinking steps, in exact fixed point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The radar lock runs on the formula's expansion to this many decimals, shrinking steps
// tenfold when a walk turns.
inline constexpr std::int32_t kRadarLockDigits = 220;
inline constexpr std::int32_t kRadarLockStepDivisor = 10;

// Work allowance of one run, in limb operations (additions count their limbs, divisions
// the product of quotient and divisor limbs): under a second on the benchmark machine,
// where the slowest formula result needs a tenth of it (bench_radar, Radar/ rows).
inline constexpr std::uint64_t kRadarWorkAllowance = 300000000ULL;
inline constexpr const char* kRadarTooMuchWorkMessage =
    "Errore Sicurezza: Radar a Forbice troppo oneroso (limite di lavoro superato).";
inline constexpr const char* kRadarTargetMessage =
    "Il bersaglio non è un numero decimale semplice (segno, cifre, un solo \".\" o \",\").";

// One row of the convergence table.
struct RadarStep {
    std::int32_t cycle = 0;
    std::string numeratorText;
    std::string denominatorText;
    std::string ratioText;     // "Rapporto (Hz)"
    std::string residualText;  // "Scarto Residuo"
};

// The outcome of one run; the fraction keeps the common 10^precision factor of N and D.
struct RadarResult {
    BigFraction fraction;
    std::int32_t precision = 200;
    std::string numeratorText;
    std::string denominatorText;
    std::string ratioText;
    std::vector<RadarStep> steps;
    // The run used up its work allowance before its last cycle; the rest is what it reached.
    bool stoppedByWorkLimit = false;
};

// True for plain decimal text: an optional sign, digits and at most one "." or "," with at
// least one digit; white space anywhere is ignored. Exponents and any other character are
// refused rather than dropped, so "1e18" or "5-00000000" never run as another number.
bool isPlainDecimalText(std::string_view text);

// Runs the radar on a decimal text ("." or "," as separator, white space ignored) for at
// least `cycles` cycles. Steps shrink by `stepDivisor` when a walk turns (below 1 counts
// as 1). Stops early, with stoppedByWorkLimit set, once `workAllowance` is used up.
// Never throws.
RadarResult runScissorRadar(const std::string& targetText, std::int32_t cycles,
                            std::int32_t stepDivisor, bool recordSteps,
                            std::uint64_t workAllowance = kRadarWorkAllowance);

// `fixedValue` read as a number held at `scale` decimals, shown with `shown` decimals,
// cut (never rounded); "-" only for a negative non-zero value.
std::string formatFixed(const BigInt& fixedValue, std::int32_t scale, std::int32_t shown);

}  // namespace veltrano
