// SPDX-License-Identifier: GPL-3.0-or-later
// The search for the stretch of a long trace where a line stands out most, over blocks of
// three sizes whose transforms share one plan per size.
#include "measure/tone_stretch.h"

#include <algorithm>

#include "measure/tone_peaks.h"
#include "measure/welch.h"

namespace veltrano {

std::optional<Stretch> strongestStretch(const std::vector<float>& trace, double mean, double rate) {
    const std::size_t n = trace.size();
    std::optional<Stretch> best;
    double strongest = 0.0;
    for (std::size_t length = kQuickLimit; length < n && length <= kQuickLimit * 16; length *= 4) {
        HannPowerSpectrum spectrum(length, length);
        if (!spectrum.planned()) return std::nullopt;
        std::vector<double> power(spectrum.bins());
        const std::size_t hop = length / 2;
        for (std::size_t first = 0;; first += hop) {
            // The last block ends with the trace.
            first = std::min(first, n - length);
            std::fill(power.begin(), power.end(), 0.0);
            spectrum.addPower(trace.data() + first, mean, power.data());
            const Coarse line = strongestLine(power, length, rate);
            if (line.found && line.strength > strongest) {
                strongest = line.strength;
                best = Stretch{first, length};
            }
            if (first + length >= n) break;
        }
    }
    return best;
}

}  // namespace veltrano
