// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope panel: a title line with the generator's clock, cycles, phase and
// activity, over a dark grid on which the generator's scope ring is drawn, oldest sample left.
#pragma once

#include "generator/generator_state.h"
#include "scope/scope_snapshot.h"

namespace veltrano {

// Draws into the current ImGui window, filling the rest of it; uiScale is the interface's
// scale, for the line widths and the least size.
void drawScope(const ScopeSnapshot& view, bool recording, float uiScale = 1.0f);
// The same from the generator directly, for callers that share it with no other thread.
void drawScope(const GeneratorState& generator, bool recording, float uiScale = 1.0f);

}  // namespace veltrano
