// SPDX-License-Identifier: GPL-3.0-or-later
// "2. AGGANCIO VIA RADAR FORBICE": the formula's 220-decimal expansion is approached by the
// scissor radar, whose unreduced fraction becomes the tone's frequency.
#pragma once

#include <cstdint>
#include <string>

#include "app/state/app_state.h"
#include "radar/radar_lock.h"

namespace veltrano {

// The radar lock's second half, after its job has run the shared step
// (radarLockCheckedFormula with `radarCycles`): locks the generator to the radar's fraction
// and replaces the convergence table with its rows. A formula whose log reports an error is
// refused with the direct lock's message and changes nothing else.
void applyRadarLock(AppState& app, RadarLock result);

}  // namespace veltrano
