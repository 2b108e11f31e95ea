// SPDX-License-Identifier: GPL-3.0-or-later
// The strobe panel: one row of bands per partial, each shifted by that partial's phase
// against the reference, so that the bands stand still in tune and run right when sharp.
#pragma once

#include <array>
#include <string>

#include "scope/strobe.h"

namespace veltrano {

struct StrobeView {
    bool recording = false;
    std::string reference;  // "La4 (440.000 Hz)"; empty while there is none
    double referenceHz = 0.0;
    std::array<StrobeReading, kStrobePartials.size()> rows{};
};

// Draws into the current ImGui window as the child region "Strobo", filling the rest of it.
void drawStrobe(const StrobeView& view, float uiScale = 1.0f);

}  // namespace veltrano
