// SPDX-License-Identifier: GPL-3.0-or-later
// Linear least squares of a trace against sinusoids at given frequencies and a constant: the
// amplitudes and phases of a tone's harmonics, of intermodulation products, of a stepped
// sine's step, and the residual that is left when they are taken out.
#pragma once

#include <cstddef>
#include <vector>

namespace veltrano {

// One fitted sinusoid: amplitude * sin(omega * i + phase), i counted from the span's first
// sample.
struct FittedTone {
    double omega = 0.0;  // radians per sample, as asked
    double amplitude = 0.0;
    double phase = 0.0;  // radians, in (-pi, pi]
};

struct ToneFit {
    bool ok = false;  // false when the sinusoids cannot be told apart over the span
    double dc = 0.0;
    std::vector<FittedTone> tones;  // in the order of the frequencies asked
    std::vector<float> residual;    // the span less the fitted model, when asked for
};

enum class Residual { Keep, Drop };

// The least-squares fit of x[0, n) by a constant and one sinusoid at each of `omegas` (each
// in (0, pi), apart by more than 2 pi / n from the others, from 0 and from pi). The normal
// equations are exact in closed form (the sums of cosines are Dirichlet kernels), so the
// fit is one pass over the trace per sinusoid and nothing leaks between them, coherent or not.
ToneFit fitTones(const float* x, std::size_t n, const std::vector<double>& omegas, Residual residual);

}  // namespace veltrano
