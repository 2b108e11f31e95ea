// The scissor radar: approaches a decimal target with a fraction N/D by walking the
// numerator and the denominator alternately with shrinking steps, in exact fixed point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigmath/big_fraction.h"

namespace veltrano {

// The radar lock runs on the formula's expansion to this many decimals, shrinking steps
// tenfold when a walk turns.
inline constexpr std::int32_t kRadarLockDigits = 220;
inline constexpr std::int32_t kRadarLockStepDivisor = 10;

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
};

// Runs the radar on a decimal text ("." or "," as separator, white space ignored) for at
// least `cycles` cycles. Steps shrink by `stepDivisor` when a walk turns (below 1 counts
// as 1). Never throws.
RadarResult runScissorRadar(const std::string& targetText, std::int32_t cycles,
                            std::int32_t stepDivisor, bool recordSteps);

// `fixedValue` read as a number held at `scale` decimals, shown with `shown` decimals,
// cut (never rounded); "-" only for a negative non-zero value.
std::string formatFixed(const BigInt& fixedValue, std::int32_t scale, std::int32_t shown);

}  // namespace veltrano
