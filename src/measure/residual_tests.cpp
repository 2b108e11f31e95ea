// SPDX-License-Identifier: GPL-3.0-or-later
// The residual's colour near the tone, demodulated, filtered by a cubic B-spline and
// transformed; and the grid of integer samples a trace may lie on.
#include "measure/residual_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "measure/fftw_plan.h"
#include "measure/welch.h"

namespace veltrano {

namespace {

std::vector<double> cubicBSpline(std::size_t step) {
    std::vector<double> kernel(1, 1.0);
    for (int k = 0; k < 4; ++k) {
        std::vector<double> wider(kernel.size() + step - 1, 0.0);
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            for (std::size_t j = 0; j < step; ++j) wider[i + j] += kernel[i] / static_cast<double>(step);
        }
        kernel = std::move(wider);
    }
    // Shifted by whole steps, the copies add up to one everywhere: a sample weighs one in all.
    for (double& h : kernel) h *= static_cast<double>(step);
    return kernel;
}

}  // namespace


Colour residualColour(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, const Fit& fit, double used,
                      double rate, double bandHz) {
    const std::size_t n = trace.size();
    const double centre = 0.5 * static_cast<double>(n - 1);
    const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(rate / (8.0 * kColourBandHz)));
    const std::vector<double> kernel = cubicBSpline(step);
    const std::size_t sums = (n + kernel.size() - 1) / step + 1;
    const std::size_t m = fastLength(2 * sums);
    auto in = fftwArray<fftw_complex>(m);
    auto out = fftwArray<fftw_complex>(m);
    const FftwPlan plan = planComplexForward(static_cast<int>(m), in.get(), out.get(), FFTW_ESTIMATE);
    if (!plan) return {};
    for (std::size_t k = 0; k < m; ++k) in[k][0] = in[k][1] = 0.0;
    std::array<double, kFitBlock> tableCos;
    std::array<double, kFitBlock> tableSin;
    for (std::size_t j = 0; j < kFitBlock; ++j) {
        tableCos[j] = std::cos(fit.omega * static_cast<double>(j));
        tableSin[j] = std::sin(fit.omega * static_cast<double>(j));
    }
    std::size_t gap = 0;  // the next gap, in `gaps`' rising order
    for (std::size_t start = 0; start < n; start += kFitBlock) {
        const std::size_t end = std::min(n, start + kFitBlock);
        const double t0 = static_cast<double>(start) - centre;
        const double c0 = std::cos(fit.omega * t0);
        const double s0 = std::sin(fit.omega * t0);
        for (std::size_t i = start; i < end; ++i) {
            // A gap holds no residual.
            if (gap < gaps.size() && gaps[gap] == i) {
                ++gap;
                continue;
            }
            const std::size_t j = i - start;
            const double c = c0 * tableCos[j] - s0 * tableSin[j];
            const double s = s0 * tableCos[j] + c0 * tableSin[j];
            const double r = static_cast<double>(trace[i]) - fit.a * c - fit.b * s - fit.c;
            // Output k holds the samples from k * step on, the kernel's length of them.
            const std::size_t lastOutput = i / step;
            for (std::size_t k = lastOutput + 1; k-- > 0;) {
                const std::size_t offset = i - k * step;
                if (offset >= kernel.size()) break;
                in[k][0] += kernel[offset] * r * c;
                in[k][1] -= kernel[offset] * r * s;
            }
        }
    }
    fftw_execute(plan.get());
    const double white = fit.residual / (used - 4.0) * used;
    if (!(white > 0.0)) return {};
    const double binHz = rate / static_cast<double>(step * m);
    Colour colour;
    for (std::size_t k = 0; k < m; ++k) {
        const double index = k < m / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(m);
        if (std::fabs(index * binHz) > bandHz) continue;
        colour.peak = std::max(colour.peak, (out[k][0] * out[k][0] + out[k][1] * out[k][1]) / white);
        ++colour.bins;
    }
    return colour;
}

double gridStep(const std::vector<float>& trace) {
    int lowest = 0;  // the exponent of the lowest bit set in any sample
    bool any = false;
    for (const float x : trace) {
        if (x == 0.0f || !std::isfinite(x)) continue;
        int exponent = 0;
        const float fraction = std::frexp(x, &exponent);
        auto bits = static_cast<std::uint32_t>(std::fabs(fraction) * 16777216.0f);  // 24 bits, exact
        int low = exponent - 24;
        while ((bits & 1U) == 0) {
            bits >>= 1;
            ++low;
        }
        lowest = any ? std::min(lowest, low) : low;
        any = true;
        if (lowest < -23) return 0.0;
    }
    return any ? std::ldexp(1.0, lowest) : 0.0;
}

}  // namespace veltrano
