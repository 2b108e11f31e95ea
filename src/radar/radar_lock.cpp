// The radar lock's steps: the formula's long expansion, then the radar with the lock's
// tenfold step shrink and its convergence rows.
#include "radar/radar_lock.h"

#include "formula/evaluate_formula.h"

namespace veltrano {

RadarResult radarLockFormula(const std::string& formula, std::int32_t cycles) {
    std::string log;
    return radarLockText(evaluateFormula(formula, log).toDecimalString(kRadarLockDigits), cycles);
}

RadarResult radarLockText(const std::string& targetText, std::int32_t cycles) {
    return runScissorRadar(targetText, cycles, kRadarLockStepDivisor, true);
}

}  // namespace veltrano
