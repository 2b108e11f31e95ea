// SPDX-License-Identifier: GPL-3.0-or-later
// The waveforms' Fourier sums. Each sample takes sin and cos of the tone's angle from its exact
// phase; the harmonics follow by the Chebyshev recurrence sin((k + 2d) t) = 2 cos(d t)
// sin((k + d) t) - sin(k t) in eight interleaved chains, so the work vectorises and no error is
// carried from one sample to the next.
#include "generator/waveform.h"

#include <array>
#include <cmath>
#include <cstring>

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

// Four doubles: one AVX register, or two SSE2 ones.
typedef double Lanes __attribute__((vector_size(32)));

inline void loadLanes(Lanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// (ar + i ai)(br + i bi)
inline void times(double ar, double ai, double br, double bi, double& r, double& i) {
    r = ar * br - ai * bi;
    i = ar * bi + ai * br;
}

// The clones' resolver runs while the program is being relocated, before a sanitizer's
// runtime is up, and crashes there: sanitized builds keep the portable code only.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELTRANO_HARMONIC_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VELTRANO_HARMONIC_CLONES
#endif
#endif
#ifndef VELTRANO_HARMONIC_CLONES
#define VELTRANO_HARMONIC_CLONES __attribute__((target_clones("avx2,fma", "default")))
#endif

// sum over j < count of w[j] sin((1 + d j) theta), d = 2 for odd harmonics only, else 1.
// Cloned for AVX2 with FMA where the processor has them: four lanes per instruction halve the
// work of a long series; the processor picks the clone once, so a machine always sums alike.
VELTRANO_HARMONIC_CLONES double harmonicSum(double s, double c, bool oddOnly,
                                                                          const double* w, std::size_t count) {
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
    // The chains in two registers of four lanes each (two pairs where there is no AVX), so
    // that they stay in registers through the loop.
    const double twoC = 2.0 * pr[kLanes];
    Lanes a0;
    Lanes a1;
    Lanes b0;
    Lanes b1;
    std::memcpy(&a0, a, sizeof a0);
    std::memcpy(&a1, a + 4, sizeof a1);
    std::memcpy(&b0, b, sizeof b0);
    std::memcpy(&b1, b + 4, sizeof b1);
    Lanes w0;
    Lanes w1;
    loadLanes(w0, w);
    loadLanes(w1, w + kLanes);
    Lanes acc0 = w0 * a0 + w1 * b0;
    loadLanes(w0, w + 4);
    loadLanes(w1, w + kLanes + 4);
    Lanes acc1 = w0 * a1 + w1 * b1;
    std::size_t j = 2 * kLanes;
    for (; j + kLanes <= count; j += kLanes) {
        const Lanes n0 = twoC * b0 - a0;
        const Lanes n1 = twoC * b1 - a1;
        a0 = b0;
        a1 = b1;
        b0 = n0;
        b1 = n1;
        loadLanes(w0, w + j);
        loadLanes(w1, w + j + 4);
        acc0 += w0 * n0;
        acc1 += w1 * n1;
    }
    double last[kLanes];
    const Lanes n0 = twoC * b0 - a0;
    const Lanes n1 = twoC * b1 - a1;
    std::memcpy(last, &n0, sizeof n0);
    std::memcpy(last + 4, &n1, sizeof n1);
    double sums[kLanes];
    std::memcpy(sums, &acc0, sizeof acc0);
    std::memcpy(sums + 4, &acc1, sizeof acc1);
    for (std::size_t l = 0; j + l < count; ++l) sums[l] += w[j + l] * last[l];
    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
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
