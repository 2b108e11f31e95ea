// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum panel: magnitudes in dB over a logarithmic frequency axis from 20 Hz to half
// the rate (or ±50 cent around a tone when zoomed), with the peak's fine frequency marked.
#pragma once

#include <string>

#include "scope/power_density.h"

namespace veltrano {

struct SpectrumView {
    bool recording = false;
    const Spectrum* spectrum = nullptr;  // nothing to draw when null or empty
    std::string source;                  // what the spectrum is of, for the title
    double peakHz = 0.0;                 // the fine frequency; 0 when not measured
    std::string peakLabel;               // "441.0000 Hz ± 0.0012  La4 +7.85 cent"
    bool zoom = false;
    double zoomCentreHz = 0.0;  // the locked tone or the nearest note
    std::string zoomCentre;     // its name, under the centre line
    std::string message;        // said instead of a spectrum
};

// Draws into the current ImGui window as the child region "Spettro", filling the rest of it.
void drawSpectrum(const SpectrumView& view, float uiScale = 1.0f);

}  // namespace veltrano
