// "2. AGGANCIO VIA RADAR FORBICE": the formula's 220-decimal expansion is approached by the
// scissor radar, whose unreduced fraction becomes the tone's frequency.
#pragma once

#include "app/app_state.h"

namespace veltrano {

// Stops a capture, evaluates the formula (its log is not examined: a faulty formula goes on
// as 0/1), runs the radar with `radarCycles`, locks the generator to the radar's fraction
// and replaces the convergence table with its rows.
void radarLock(AppState& app);

}  // namespace veltrano
