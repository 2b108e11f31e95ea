// SPDX-License-Identifier: GPL-3.0-or-later
// The waveforms' Fourier sums. Each sample takes sin and cos of the tone's angle from its exact
// phase; the harmonics follow by the Chebyshev recurrence sin((k + 2d) t) = 2 cos(d t)
// sin((k + d) t) - sin(k t) in eight interleaved chains, so the work vectorises and no error is
// carried from one sample to the next.
#include "generator/waveform.h"

#include <array>
#include <cmath>

namespace veltrano {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::size_t kLanes = 8;

// The weight of the j-th harmonic that sounds (k = j + 1, or k = 2j + 1 for the odd-only
// waveforms), scale included: square pi/4 x 4/pi / k, sawtooth pi/4 x 2/pi x (-1)^(k+1) / k,
// triangle 8/pi^2 x (-1)^j / k^2.
struct Weights {
    std::array<double, kMaxHarmonic> square{}, sawtooth{}, triangle{};
};

const Weights& weights() {
    static const Weights w = [] {
        Weights t;
        for (std::size_t j = 0; j < kMaxHarmonic; ++j) {
            const double odd = static_cast<double>(2 * j + 1);
            const double all = static_cast<double>(j + 1);
            t.square[j] = 1.0 / odd;
            t.sawtooth[j] = (j % 2 == 0 ? 0.5 : -0.5) / all;
            t.triangle[j] = (j % 2 == 0 ? 8.0 : -8.0) / (kPi * kPi) / (odd * odd);
        }
        return t;
    }();
    return w;
}

// (ar + i ai)(br + i bi)
inline void times(double ar, double ai, double br, double bi, double& r, double& i) {
    r = ar * br - ai * bi;
    i = ar * bi + ai * br;
}

// sum over j < count of w[j] sin((1 + d j) theta), d = 2 for odd harmonics only, else 1.
double harmonicSum(double s, double c, bool oddOnly, const double* w, std::size_t count) {
    if (count == 0) return 0.0;
    // Powers of e^(i d theta) up to the eighth, three products deep; the first two rows of
    // chains start from them: sin((1 + d j) theta) = Im(e^(i theta) e^(i d j theta)).
    double pr[kLanes + 1];
    double pi[kLanes + 1];
    pr[0] = 1.0;
    pi[0] = 0.0;
    pr[1] = oddOnly ? (c - s) * (c + s) : c;
    pi[1] = oddOnly ? 2.0 * s * c : s;
    times(pr[1], pi[1], pr[1], pi[1], pr[2], pi[2]);
    times(pr[2], pi[2], pr[1], pi[1], pr[3], pi[3]);
    times(pr[2], pi[2], pr[2], pi[2], pr[4], pi[4]);
    times(pr[4], pi[4], pr[1], pi[1], pr[5], pi[5]);
    times(pr[4], pi[4], pr[2], pi[2], pr[6], pi[6]);
    times(pr[4], pi[4], pr[3], pi[3], pr[7], pi[7]);
    times(pr[4], pi[4], pr[4], pi[4], pr[8], pi[8]);
    double qr = 0.0;
    double qi = 0.0;
    times(c, s, pr[kLanes], pi[kLanes], qr, qi);
    double a[kLanes];
    double b[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
        a[l] = s * pr[l] + c * pi[l];
        b[l] = qi * pr[l] + qr * pi[l];
    }
    if (count <= 2 * kLanes) {
        double sum = 0.0;
        for (std::size_t j = 0; j < count; ++j) sum += w[j] * (j < kLanes ? a[j] : b[j - kLanes]);
        return sum;
    }
    const double twoC = 2.0 * pr[kLanes];
    double acc[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) acc[l] = w[l] * a[l] + w[kLanes + l] * b[l];
    std::size_t j = 2 * kLanes;
    for (; j + kLanes <= count; j += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const double next = twoC * b[l] - a[l];
            a[l] = b[l];
            b[l] = next;
            acc[l] += w[j + l] * next;
        }
    }
    for (std::size_t l = 0; j + l < count; ++l) acc[l] += w[j + l] * (twoC * b[l] - a[l]);
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

}  // namespace

std::string_view waveformName(Waveform w) {
    switch (w) {
        case Waveform::Square: return "quadra";
        case Waveform::Sawtooth: return "dente";
        case Waveform::Triangle: return "triangolo";
        case Waveform::Sine: break;
    }
    return "sinusoide";
}

std::optional<Waveform> waveformFromName(std::string_view name) {
    for (Waveform w : kWaveforms) {
        if (waveformName(w) == name) return w;
    }
    return std::nullopt;
}

const char* waveformLabel(Waveform w) {
    switch (w) {
        case Waveform::Square: return "Quadra";
        case Waveform::Sawtooth: return "Dente di sega";
        case Waveform::Triangle: return "Triangolo";
        case Waveform::Sine: break;
    }
    return "Sinusoide";
}

std::uint64_t highestHarmonic(const BigInt& step, const BigInt& modulus, const BigInt& ratioNum,
                              const BigInt& ratioDen) {
    const BigInt twice = step.abs().multiply(ratioNum.abs()).multiplySmall(2);
    const BigInt span = modulus.abs().multiply(ratioDen.abs());
    if (twice.isZero() || span.isZero()) return 0;
    // k twice < span, so k = floor((span - 1) / twice), read only once it is known to be small.
    if (twice.multiplySmall(kMaxHarmonic + 1).compare(span) < 0) return kMaxHarmonic;
    const BigInt k = span.subtract(BigInt(1)).quotient(twice);
    std::uint64_t out = 0;
    for (std::size_t i = k.limbs.size(); i-- > 0;) out = out * BigInt::kBase + k.limbs[i];
    return out;
}

std::uint64_t highestHarmonic(double cyclesPerSample) {
    const double f = std::fabs(cyclesPerSample);
    if (!(f > 0.0)) return 0;
    const double limit = 0.5 / f;
    if (!(limit <= static_cast<double>(kMaxHarmonic))) return kMaxHarmonic;
    // k f < 1/2: one below the limit when the limit is whole.
    const double k = std::ceil(limit) - 1.0;
    return static_cast<std::uint64_t>(k);
}

double waveformValue(Waveform w, double s, double c, std::uint64_t highest) {
    const Weights& t = weights();
    switch (w) {
        case Waveform::Square: return harmonicSum(s, c, true, t.square.data(), static_cast<std::size_t>((highest + 1) / 2));
        case Waveform::Sawtooth: return harmonicSum(s, c, false, t.sawtooth.data(), static_cast<std::size_t>(highest));
        case Waveform::Triangle:
            return harmonicSum(s, c, true, t.triangle.data(), static_cast<std::size_t>((highest + 1) / 2));
        case Waveform::Sine: break;
    }
    return s;
}

}  // namespace veltrano
