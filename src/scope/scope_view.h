// The oscilloscope panel: a title line with the generator's clock, cycles, phase and
// activity, over a dark grid on which the generator's scope ring is drawn, oldest sample left.
#pragma once

#include "generator/generator_state.h"

namespace veltrano {

// Draws into the current ImGui window, filling the rest of it. Reads the generator only;
// uiScale is the interface's scale, for the line widths and the least size.
void drawScope(const GeneratorState& generator, bool recording, float uiScale = 1.0f);

// The title's last field: what the generator is doing.
const char* scopeActivityLabel(const GeneratorState& generator, bool recording);

}  // namespace veltrano
