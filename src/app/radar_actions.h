// "2. AGGANCIO VIA RADAR FORBICE": the formula's 220-decimal expansion is approached by the
// scissor radar, whose unreduced fraction becomes the tone's frequency.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "radar/scissor_radar.h"

namespace veltrano {

// Stops a capture, evaluates the formula, runs the radar with `radarCycles`, locks the
// generator to the radar's fraction and replaces the convergence table with its rows. A
// formula whose log reports an error is refused with the direct lock's message and
// changes nothing else.
void radarLock(AppState& app);

// The lock's two halves, as for the direct lock: an evaluation that owns its inputs, and
// applying its result.
struct RadarLockResult {
    bool formulaError = false;
    RadarResult radar;
};
RadarLockResult evaluateRadarLock(const std::string& formula, std::int32_t cycles);
void applyRadarLock(AppState& app, RadarLockResult result);

}  // namespace veltrano
