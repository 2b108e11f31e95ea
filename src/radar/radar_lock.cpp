// SPDX-License-Identifier: GPL-3.0-or-later
// The radar lock's steps: the formula's long expansion, then the radar with the lock's
// tenfold step shrink and its convergence rows.
#include "radar/radar_lock.h"

#include "formula/formula_lock.h"

namespace veltrano {

RadarLock radarLockCheckedFormula(const std::string& formula, std::int32_t cycles) {
    RadarLock result;
    const FormulaLock lock = lockFormula(formula);
    result.refused = lock.refused;
    if (result.refused) {
        result.log = lock.log;
        result.refusal = lock.refusal;
    } else {
        result.radar = radarLockValue(lock.fraction, cycles);
    }
    return result;
}

RadarResult radarLockValue(const BigFraction& value, std::int32_t cycles) {
    return radarLockText(value.toDecimalString(kRadarLockDigits), cycles);
}

RadarResult radarLockText(const std::string& targetText, std::int32_t cycles) {
    return runScissorRadar(targetText, cycles, kRadarLockStepDivisor, true);
}

}  // namespace veltrano
