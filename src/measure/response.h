// SPDX-License-Identifier: GPL-3.0-or-later
// A chain's frequency response read from a recording of the stepped sine (test_signals): the
// delay, and per step the level against the test signal, the phase and the THD.
#pragma once

#include <string>
#include <vector>

#include "measure/test_signals.h"

namespace veltrano {

struct ResponsePoint {
    double frequency = 0.0;  // Hz, the step's exact tone
    double levelDb = 0.0;    // against the step's level in the test signal
    double phaseDeg = 0.0;   // in (-180, 180], the delay taken out
    double thdDb = 0.0;      // harmonics 2..5 below half the rate; NaN when none is
};

struct Response {
    bool ok = false;
    std::string message;  // why not, in Italian
    double delaySeconds = 0.0;
    std::vector<ResponsePoint> points;
};

// The lead-in is found by its chirp's normalised cross-correlation, at any delay that leaves
// every step inside the recording; each step's analysed block is then fitted at its exact
// frequency and harmonics.
Response measureResponse(const std::vector<float>& recording, const SteppedSine& plan);

// The response as FRD text: `*` comment lines, then "frequency dB phase" per step.
std::string responseText(const Response& response);

}  // namespace veltrano
