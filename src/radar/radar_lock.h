// SPDX-License-Identifier: GPL-3.0-or-later
// The radar lock's GUI-free steps, taken by the window's radar button and by veltrano-cli:
// a formula (or a decimal text) becomes the scissor radar's result.
#pragma once

#include <cstdint>
#include <string>

#include "bigmath/big_fraction.h"
#include "radar/scissor_radar.h"

namespace veltrano {

// "Cicli Radar": the panel and the command line hold the requested cycles within these.
inline constexpr std::int32_t kMinRadarCycles = 10;
inline constexpr std::int32_t kMaxRadarCycles = 500;
inline constexpr std::int32_t kDefaultRadarCycles = 80;

// The radar lock of the window and of veltrano-cli: a formula whose log reports an error
// is refused, as the direct lock refuses it, and the radar does not run.
struct RadarLock {
    bool refused = false;
    RadarResult radar;
    std::string log;      // when refused, the engine's whole log for the command line's report
    std::string refusal;  // when refused, the status that says why
};
RadarLock radarLockCheckedFormula(const std::string& formula, std::int32_t cycles);

// The radar on a value's expansion to kRadarLockDigits decimals.
RadarResult radarLockValue(const BigFraction& value, std::int32_t cycles);

// The radar as the lock runs it, on a decimal text ("." or "," as separator).
RadarResult radarLockText(const std::string& targetText, std::int32_t cycles);

}  // namespace veltrano
