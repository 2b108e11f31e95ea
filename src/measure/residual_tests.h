// SPDX-License-Identifier: GPL-3.0-or-later
// What the fit's residual says about the bound: whether near the tone it is white noise, and
// whether the trace is quantised samples whose rounding error repeats with the tone.
#pragma once

#include <cstddef>
#include <vector>

#include "measure/sine_fit.h"

namespace veltrano {

// How far around the tone its residual is looked at for colour, in Hz.
inline constexpr double kColourBandHz = 50.0;

// The residual near the tone against white noise's level there: the largest of its bins
// within `bandHz` over that level, and how many bins were looked at. The residual is
// demodulated at the tone and filtered down to a rate of 8 x kColourBandHz by a cubic
// B-spline, four boxcars in a row: its nulls sit on every multiple of that rate, where what
// would fold into the band comes from, so the other partials stay out of it. The filtered
// values are transformed, zero-padded to twice their count. For white noise of variance s2
// over N samples every bin's power is exponential with mean N s2 (a little less at the
// band's edge), so a ratio is one draw of it.
struct Colour {
    double peak = 0.0;
    std::size_t bins = 0;
};

Colour residualColour(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, const Fit& fit, double used,
                      double rate, double bandHz);

// The step of the grid all of the trace's finite samples lie on, when it is that of integer
// samples of at most 24 bits (2^-15 for 16-bit); 0 otherwise.
double gridStep(const std::vector<float>& trace);

}  // namespace veltrano
