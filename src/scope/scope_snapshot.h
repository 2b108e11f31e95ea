// SPDX-License-Identifier: GPL-3.0-or-later
// What the oscilloscope shows of the generator, without any GUI: its clock, cycles, phase,
// what it is doing, and its scope ring with the oldest sample's place.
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

// The title's last field: what the generator is doing.
const char* scopeActivityLabel(const GeneratorState& generator, bool recording);

}  // namespace veltrano
