// SPDX-License-Identifier: GPL-3.0-or-later
// Hann-windowed power spectra through FFTW's real transform (plans through fftw_plan, which
// serialises FFTW's planner), alone or summed over evenly spread segments.
#include "measure/welch.h"

#include <algorithm>
#include <cmath>

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// Counts up from n (from 1 when n is 0) and divides each candidate by 2, 3, 5 and 7 as long as
// they go; the first that reduces to 1 is returned, so 11 gives 12 = 2^2 x 3 and 13 gives 14.
std::size_t fastLength(std::size_t n) {
    for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
        std::size_t r = m;
        for (const std::size_t p : {2, 3, 5, 7}) {
            while (r % p == 0) r /= p;
        }
        if (r == 1) return m;
    }
}

// The tables hold one block of the window's angle steps, filled even when the window is shorter;
// apply turns them to each block's start by the angle-sum rule.
HannWindow::HannWindow(std::size_t length) : length(length) {
    const double step = kTwoPi / static_cast<double>(length);
    for (std::size_t j = 0; j < kBlock; ++j) {
        tableCos[j] = std::cos(step * static_cast<double>(j));
        tableSin[j] = std::sin(step * static_cast<double>(j));
    }
}

void HannWindow::apply(const float* x, double mean, double* out) const {
    const double step = kTwoPi / static_cast<double>(length);
    for (std::size_t start = 0; start < length; start += kBlock) {
        const std::size_t end = std::min(length, start + kBlock);
        // One cosine and one sine per block of 512 samples: for a window of 1024, the second block
        // starts at angle pi, so c0 = -1 and s0 is about 0.
        const double c0 = std::cos(step * static_cast<double>(start));
        const double s0 = std::sin(step * static_cast<double>(start));
        for (std::size_t i = start; i < end; ++i) {
            const double c = c0 * tableCos[i - start] - s0 * tableSin[i - start];
            const double v = static_cast<double>(x[i]);
            out[i] = (0.5 - 0.5 * c) * (std::isfinite(v) ? v - mean : 0.0);
        }
    }
}

// Members are built in declaration order, so transformLength_ is set before in_ and out_ are sized
// from it; a transformLength below length is raised to length.
HannPowerSpectrum::HannPowerSpectrum(std::size_t length, std::size_t transformLength)
    : transformLength_(std::max(length, transformLength)),
      window_(length),
      in_(fftwArray<double>(transformLength_)),
      out_(fftwArray<fftw_complex>(transformLength_ / 2 + 1)),
      // FFTW_ESTIMATE plans without touching the arrays, so they are filled afterwards.
      plan_(planRealToComplex(static_cast<int>(transformLength_), in_.get(), out_.get(), FFTW_ESTIMATE)) {
    // apply writes only the first length entries, so this zero tail stays zero for every later
    // stretch.
    std::fill(in_.get() + length, in_.get() + transformLength_, 0.0);
}

void HannPowerSpectrum::addPower(const float* x, double mean, double* power) {
    window_.apply(x, mean, in_.get());
    fftw_execute(plan_.get());
    const std::size_t count = bins();
    for (std::size_t j = 0; j < count; ++j) power[j] += out_[j][0] * out_[j][0] + out_[j][1] * out_[j][1];
}

std::vector<double> welchPowerSum(const float* x, std::size_t n, double mean, std::size_t length,
                                  std::size_t transformLength, std::size_t segments,
                                  const std::function<bool()>& stop) {
    if (n < length || length == 0 || segments == 0) return {};
    HannPowerSpectrum spectrum(length, transformLength);
    // Without a plan nothing shows a line.
    if (!spectrum.planned()) return {};
    std::vector<double> power(spectrum.bins(), 0.0);
    for (std::size_t k = 0; k < segments; ++k) {
        if (stop && stop()) return {};
        // Starts run from 0 to n - length, so the last segment ends with the trace; a single
        // segment takes start 0 without dividing by zero. With n = 100000, length = 16384 and 7
        // segments, starts step by 13936 and overlap.
        const std::size_t first = segments == 1 ? 0 : k * (n - length) / (segments - 1);
        spectrum.addPower(x + first, mean, power.data());
    }
    return power;
}

}  // namespace veltrano
