// "2. AGGANCIO VIA RADAR FORBICE": the formula's 220-decimal expansion is approached by the
// scissor radar, whose unreduced fraction becomes the tone's frequency.
#pragma once

#include "app/app_state.h"

namespace veltrano {

// The radar runs on these: the expansion's digits and the step shrink of the panel.
inline constexpr std::int32_t kRadarTargetDigits = 220;
inline constexpr std::int32_t kRadarStepDivisor = 10;

// Stops a capture, evaluates the formula (its log is not examined: a faulty formula goes on
// as 0/1), runs the radar with `radarCycles`, locks the generator to the radar's fraction
// and replaces the convergence table with its rows.
void radarLock(AppState& app);

}  // namespace veltrano
