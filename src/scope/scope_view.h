// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope panel: a title line with the generator's clock, cycles, phase and
// activity, over a dark grid on which the generator's scope ring is drawn, oldest sample left.
#pragma once

#include <cstdint>
#include <vector>

#include "generator/generator_state.h"

namespace veltrano {

// What the oscilloscope shows, copied from the generator in one short step, so that the
// drawing itself needs no lock while the sound thread goes on.
struct ScopeSnapshot {
    std::uint64_t sampleRate = 0;
    std::uint64_t cycleCount = 0;
    double phase = 0.0;
    const char* activity = "";
    bool showTrace = false;
    std::vector<float> ring;
    std::uint64_t oldest = 0;  // the ring's oldest sample
};

void takeScopeSnapshot(const GeneratorState& generator, bool recording, ScopeSnapshot& out);

// Draws into the current ImGui window, filling the rest of it; uiScale is the interface's
// scale, for the line widths and the least size.
void drawScope(const ScopeSnapshot& view, bool recording, float uiScale = 1.0f);
// The same from the generator directly, for callers that share it with no other thread.
void drawScope(const GeneratorState& generator, bool recording, float uiScale = 1.0f);

// The title's last field: what the generator is doing.
const char* scopeActivityLabel(const GeneratorState& generator, bool recording);

}  // namespace veltrano
