// SPDX-License-Identifier: GPL-3.0-or-later
// Welch's averaged periodogram with FFTW's real transform (plans through measure/fftw_plan,
// which serialises FFTW's planner), and the log axis the view maps bins onto.
#include "scope/power_density.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "measure/fftw_plan.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

}  // namespace

std::size_t liveSpectrumSize(std::uint64_t rate) {
    std::size_t n = 256;
    while (static_cast<double>(n) < static_cast<double>(rate) / 2.0) n *= 2;
    return n;
}

Spectrum welchSpectrum(const float* samples, std::size_t count, std::size_t size, std::uint64_t rate,
                       const std::function<bool()>& stop) {
    Spectrum out;
    if (count < 16 || rate == 0 || size < 16) return out;
    while (size > count) size /= 2;
    const std::size_t bins = size / 2 + 1;
    std::unique_ptr<double, FftwFree> in(static_cast<double*>(fftw_malloc(sizeof(double) * size)));
    std::unique_ptr<fftw_complex, FftwFree> spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    if (!in || !spectrum) throw std::bad_alloc();
    const FftwPlan plan = planRealToComplex(static_cast<int>(size), in.get(), spectrum.get(), FFTW_ESTIMATE);
    if (!plan) return out;

    std::vector<double> window(size);
    double windowSum = 0.0;
    for (std::size_t k = 0; k < size; ++k) {
        window[k] = 0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(k) + 0.5) / static_cast<double>(size));
        windowSum += window[k];
    }
    std::vector<double> power(bins, 0.0);
    const std::size_t hop = size / 2;
    std::size_t segments = 0;
    for (std::size_t start = 0; start + size <= count; start += hop) {
        if (stop && stop()) return Spectrum{};
        double* x = in.get();
        for (std::size_t k = 0; k < size; ++k) {
            const double v = samples[start + k];
            x[k] = std::isfinite(v) ? v * window[k] : 0.0;
        }
        fftw_execute(plan.get());
        for (std::size_t b = 0; b < bins; ++b) {
            power[b] += spectrum.get()[b][0] * spectrum.get()[b][0] + spectrum.get()[b][1] * spectrum.get()[b][1];
        }
        ++segments;
    }
    // A sine of amplitude A leaves A x windowSum / 2 in its bin: scaled so that it reads A.
    const double scale = 4.0 / (windowSum * windowSum * static_cast<double>(segments));
    out.rate = rate;
    out.size = size;
    out.segments = segments;
    out.db.resize(bins);
    for (std::size_t b = 0; b < bins; ++b) {
        const double p = power[b] * scale;
        out.db[b] = p > 0.0 ? std::max(kSpectrumFloorDb, static_cast<float>(10.0 * std::log10(p))) : kSpectrumFloorDb;
    }
    return out;
}

std::size_t peakBin(const Spectrum& spectrum, double lowHz, double highHz) {
    std::size_t best = 0;
    float bestDb = -1e30f;
    for (std::size_t b = 1; b < spectrum.db.size(); ++b) {
        const double hz = spectrum.binHz(b);
        if (hz < lowHz || hz > highHz) continue;
        if (spectrum.db[b] > bestDb) {
            bestDb = spectrum.db[b];
            best = b;
        }
    }
    return best;
}

double logAxisPosition(double hz, double lowHz, double highHz) {
    return std::log(hz / lowHz) / std::log(highHz / lowHz);
}

double logAxisFrequency(double position, double lowHz, double highHz) {
    return lowHz * std::pow(highHz / lowHz, position);
}

std::vector<double> spectrumTicks(double lowHz, double highHz) {
    std::vector<double> ticks;
    for (double decade = 10.0; decade <= highHz; decade *= 10.0) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double hz = decade * m;
            if (hz >= lowHz * 0.999 && hz <= highHz * 1.001) ticks.push_back(hz);
        }
    }
    return ticks;
}

const char* tickLabel(double hz, char (&text)[16]) {
    const bool kilo = hz >= 1000.0;
    const double value = kilo ? hz / 1000.0 : hz;
    const auto [end, error] = std::to_chars(text, text + sizeof text - 2, value, std::chars_format::general, 3);
    char* p = error == std::errc() ? end : text;
    if (kilo) *p++ = 'k';
    *p = '\0';
    return text;
}

}  // namespace veltrano
