// SPDX-License-Identifier: GPL-3.0-or-later
// The fine measurement's second and third steps: the sinusoid x[n] = a cos wt + b sin wt + c
// fitted to a trace by Gauss-Newton from starting values of its segments' phases, and the
// Cramer-Rao bound on its frequency.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace veltrano {

// Samples per block in the fit: sines come from a table of one block times the block's
// start, so no error accumulates along the trace and the loop carries no recurrence.
inline constexpr std::size_t kFitBlock = 512;

// The model's parameters; time is centred on the trace so that the frequency and the
// phase are nearly uncorrelated.
struct Fit {
    double omega = 0.0;  // radians per sample
    double a = 0.0, b = 0.0, c = 0.0;
    double residual = 0.0;  // sum of squared residuals at these parameters
};

// One pass over the trace: the Gauss-Newton normal equations at `fit` (columns cos, sin,
// 1 and the derivative in omega) and the residual. Returns the step and the residual it
// leads to: exactly so in a, b and c, in which the model is linear, and to second order in
// omega.
bool gaussNewtonStep(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, Fit& fit,
                     std::array<double, 4>& step, double& residualAfter);

// Starting values for the fit from `fit.omega`, the coarse frequency of a transform of
// `transformLength` samples, and the trace's `mean`.
void startFromPhases(const std::vector<float>& trace, double mean, std::size_t transformLength, Fit& fit);

// The sum of (t - mean t)^2 over the samples of an n-sample trace outside `gaps`: the
// bound's N (N^2 - 1) / 12 (Kay, eq. 3.41), which gaps make smaller.
double timeSpread(std::size_t n, const std::vector<std::size_t>& gaps);

// Standard deviation of the frequency in Hz from the fit's amplitude and residual over
// `used` samples whose times spread as `spread` (timeSpread).
double cramerRaoDeviation(const Fit& fit, double used, double spread, double rate);

}  // namespace veltrano
