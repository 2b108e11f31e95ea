// SPDX-License-Identifier: GPL-3.0-or-later
// Complex demodulation under a Hann window: sum x[k] w[k] e^{-i 2 pi f t_k}. A steady tone
// at f + d gives a sum whose angle turns d cycles per second; that angle is the strobe's
// band offset.
#include "scope/strobe.h"

#include <cmath>
#include <complex>

#include "base/number_text.h"
#include "measure/notes.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

double wrapHalf(double cycles) { return cycles - std::floor(cycles + 0.5); }

double cyclesOf(std::complex<double> z) {
    const double c = std::arg(z) / kTwoPi;
    return c - std::floor(c);
}

}  // namespace

std::size_t strobeWindowSamples(std::uint64_t rate) {
    const double target = static_cast<double>(rate) / 4.0;
    std::size_t n = 256;
    while (static_cast<double>(n) * 1.5 < target) n *= 2;
    return n;
}

StrobeReading readStrobe(const float* samples, std::size_t count, std::uint64_t first, double rate, double hz,
                         const StrobeReading& previous) {
    StrobeReading r;
    if (count < 16 || !(rate > 0.0) || !(hz > 0.0) || hz >= rate / 2.0) return r;
    // The oscillator starts at the first sample's phase on the capture's clock, reduced in
    // long double so that an hour of capture keeps the phase to a small fraction of a cycle.
    const long double start = std::fmod(static_cast<long double>(hz) * first / rate, 1.0L);
    const double step = hz / rate;
    std::complex<double> osc = std::polar(1.0, -kTwoPi * static_cast<double>(start));
    const std::complex<double> rot = std::polar(1.0, -kTwoPi * step);
    const std::size_t half = count / 2;
    std::complex<double> whole, early, late;
    double wholeWeight = 0.0;
    // The Hann windows' cosines come from rotors too: no cosine per sample.
    const double wholeAngle = kTwoPi / static_cast<double>(count);
    const double halfAngle = kTwoPi / static_cast<double>(half);
    std::complex<double> wholeRotor = std::polar(1.0, wholeAngle / 2.0);
    const std::complex<double> wholeStep = std::polar(1.0, wholeAngle);
    std::complex<double> halfRotor = std::polar(1.0, halfAngle / 2.0);
    const std::complex<double> halfStep = std::polar(1.0, halfAngle);
    for (std::size_t k = 0; k < count; ++k) {
        const std::complex<double> v = static_cast<double>(samples[k]) * osc;
        const double w = 0.5 - 0.5 * wholeRotor.real();
        whole += w * v;
        wholeWeight += w;
        if (k == half) halfRotor = std::polar(1.0, halfAngle / 2.0);
        if (k < 2 * half) (k < half ? early : late) += (0.5 - 0.5 * halfRotor.real()) * v;
        osc *= rot;
        wholeRotor *= wholeStep;
        halfRotor *= halfStep;
        // The rotations' rounding makes the rotors' size creep; renormalise now and then.
        if ((k & 1023) == 1023) {
            osc /= std::abs(osc);
            wholeRotor /= std::abs(wholeRotor);
            halfRotor /= std::abs(halfRotor);
        }
    }
    r.level = 2.0 * std::abs(whole) / wholeWeight;
    if (!(r.level > 0.0) || !std::isfinite(r.level)) return r;
    r.valid = true;
    r.hz = hz;
    r.phase = cyclesOf(whole);
    r.centre = static_cast<double>(first) + static_cast<double>(count) / 2.0;
    const double halfSeconds = static_cast<double>(half) / rate;
    r.drift = wrapHalf(cyclesOf(late) - cyclesOf(early)) / halfSeconds;
    if (previous.valid && previous.hz == hz) {
        const double seconds = (r.centre - previous.centre) / rate;
        if (seconds > 0.0 && seconds <= 2.0) {
            const double expected = r.drift * seconds;
            const double turned = expected + wrapHalf(r.phase - previous.phase - expected);
            r.drift = turned / seconds;
        }
    }
    return r;
}

std::string strobeDriftText(double drift, double referenceHz) {
    std::string text = (drift >= 0.0 ? "+" : "") + fixedText(drift, 2) + " cicli/s";
    if (referenceHz > 0.0 && referenceHz + drift > 0.0) {
        text += " (" + centsText(1200.0 * std::log2((referenceHz + drift) / referenceHz)) + " cent)";
    }
    return text;
}

}  // namespace veltrano
